#!/usr/bin/env bash
# Two builds of quadmesh-export on the same pictures in one run, in turns, so that both see
# the same machine: the median wall time of each (and its CPU time), and new/old.
#
#   bash bench/compare_builds.sh OLD_EXPORT NEW_EXPORT [RUNS]     (RUNS default 3)
#
# Rows: the 2048 x 2048 random picture (every pixel a cell) to .vtk, .vtu, .msh and .inp;
# the 2048 x 2048 picture of 255 random colours with --conforming mixed --materials
# --boundaries to .msh and .vtu (the slowest rows: half a minute each); an 8192 x 8192
# picture of shapes (four colours) to .vtk. Each run times every row with both builds, the
# order of the two swapped from run to run; each output is removed before it is written
# again, and the last ones are compared byte for byte ('same'). Then `dd conv=fsync` writing
# the random picture's .vtk bytes (a durable copy, the floor of a durable export) against
# each build's .vtk export.
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-compare-bench), removed at
# the end (up to about 4 GB while it runs).
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
runs=${3:-3}
work=${BENCH_DIR:-/tmp/quadmesh-compare-bench}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

# name | picture | options | output extension
rows=(
  "random vtk|random2048.bmp||vtk"
  "random vtu|random2048.bmp||vtu"
  "random msh|random2048.bmp||msh"
  "random inp|random2048.bmp||inp"
  "random255 mixed msh|random255.bmp|--conforming mixed --materials --boundaries|msh"
  "random255 mixed vtu|random255.bmp|--conforming mixed --materials --boundaries|vtu"
  "shapes 8192 vtk|shapes8192.bmp||vtk"
)

python3 "$root/bench/make_picture.py" random 2048 random2048.bmp
python3 "$root/bench/make_picture.py" random255 2048 random255.bmp
python3 "$root/bench/make_picture.py" shapes 8192 shapes8192.bmp

# Appends "wall cpu" of one export to the file $1: wall from bash's clock, CPU (user +
# system) from /usr/bin/time.
timed_export() {
  local record=$1 export=$2 picture=$3 options=$4 output=$5 start end
  rm -f "$output"
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086  # the options are several words
  /usr/bin/time -o cpu.txt -f "%U %S" "$export" $options "$picture" "$output" > /dev/null 2>&1
  end=$EPOCHREALTIME
  read -r user sys < cpu.txt
  echo "$(echo "$end - $start" | bc) $(echo "$user + $sys" | bc)" >> "$record"
}

# Appends the wall time of a durable copy of $2 to the file $1.
timed_copy() {
  local record=$1 source=$2 start end
  rm -f copy.out
  start=$EPOCHREALTIME
  dd if="$source" of=copy.out bs=1M conv=fsync status=none
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc) 0" >> "$record"
}

# The median of column $2 of the file $1.
median() {
  sort -g -k"$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

rm -f ./*.times
for run in $(seq "$runs"); do
  for i in "${!rows[@]}"; do
    IFS='|' read -r _ picture options ext <<< "${rows[$i]}"
    if [ $((run % 2)) = 1 ]; then order="old new"; else order="new old"; fi
    for side in $order; do
      if [ "$side" = old ]; then export=$old; else export=$new; fi
      timed_export "$i.$side.times" "$export" "$picture" "$options" "$side.$i.$ext"
    done
    if [ "$i" = 0 ]; then timed_copy copy.times new.0.vtk; fi
  done
done

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r); median of $runs runs"
echo "old: $old"
echo "new: $new"
printf '%-22s %-45s %9s %9s %7s %8s %8s %7s %5s\n' row options old new new/old old_cpu new_cpu cpu_r same
for i in "${!rows[@]}"; do
  IFS='|' read -r name _ options ext <<< "${rows[$i]}"
  old_s=$(median "$i.old.times" 1)
  new_s=$(median "$i.new.times" 1)
  old_cpu=$(median "$i.old.times" 2)
  new_cpu=$(median "$i.new.times" 2)
  if cmp -s "old.$i.$ext" "new.$i.$ext"; then same=yes; else same=NO; fi
  printf '%-22s %-45s %8.3fs %8.3fs %6.2fx %7.2fs %7.2fs %6.2fx %5s\n' "$name" "${options:--}" \
    "$old_s" "$new_s" "$(echo "$new_s / $old_s" | bc -l)" "$old_cpu" "$new_cpu" \
    "$(echo "$new_cpu / $old_cpu" | bc -l)" "$same"
  rm -f "old.$i.$ext" "new.$i.$ext"
done
copy_s=$(median copy.times 1)
new_vtk_s=$(median 0.new.times 1)
old_vtk_s=$(median 0.old.times 1)
printf 'dd conv=fsync of the random .vtk (%s bytes): %.3fs; export/copy: old %.2fx, new %.2fx (goal 1.5x)\n' \
  "$(stat -c %s copy.out)" "$copy_s" "$(echo "$old_vtk_s / $copy_s" | bc -l)" \
  "$(echo "$new_vtk_s / $copy_s" | bc -l)"
