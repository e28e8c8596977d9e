#!/usr/bin/env bash
# What --boundaries costs against --materials alone, for one or two builds of
# quadmesh-export, on the picture of 255 random colours (every pixel a cell, a
# boundary line on almost every pixel edge: the worst case).
#
#   bash bench/boundaries_ratio.sh [-n RUNS] [-s "SIDE..."] [-f "FORMAT..."] EXPORT...
#
# For each side (default 1024 2048), format (default msh vtk vtu inp) and build, runs
#   EXPORT --format F --materials [--shared-points]   in.bmp out.F
#   EXPORT --format F --materials --boundaries         in.bmp out.F
# RUNS times (default 3), every build and both option sets in turns within a run, so that
# all see the same machine; prints the median CPU time (user + system, /usr/bin/time) of
# each and boundaries/materials. The VTK formats get --shared-points in the first line,
# which --boundaries implies there. The last outputs of each build are compared with the
# first build's ('same').
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-boundaries-ratio), removed
# at the end.
set -euo pipefail
runs=3
sides="1024 2048"
formats="msh vtk vtu inp"
while getopts "n:s:f:" option; do
  case $option in
    n) runs=$OPTARG ;;
    s) sides=$OPTARG ;;
    f) formats=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
names=("$@")
for build in "$@"; do builds+=("$(realpath "$build")"); done
work=${BENCH_DIR:-/tmp/quadmesh-boundaries-ratio}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The CPU time (user + system) of one export, appended to the file $1.
cpu_of() {
  local record=$1
  shift
  rm -f out.*
  /usr/bin/time -o cpu.txt -f "%U %S" "$@" > /dev/null 2>&1
  read -r user sys < cpu.txt
  echo "$user + $sys" | bc >> "$record"
}

median() { sort -g "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M) UTC"
printf '%-6s %-4s %-28s %10s %12s %8s %5s\n' side file build materials boundaries ratio same
for side in $sides; do
  python3 "$root/bench/make_picture.py" random255 "$side" in.bmp
  for format in $formats; do
    plain="--format $format --materials"
    case $format in vtk | vtu) plain="$plain --shared-points" ;; esac
    rm -f ./*.cpu
    for ((run = 0; run < runs; run++)); do
      for b in "${!builds[@]}"; do
        # shellcheck disable=SC2086  # the options are several words
        cpu_of "$b.materials.cpu" "${builds[$b]}" $plain in.bmp "out.$format"
        # shellcheck disable=SC2086
        cpu_of "$b.boundaries.cpu" "${builds[$b]}" $plain --boundaries in.bmp "out.$format"
        cp "out.$format" "last.$b"
      done
    done
    for b in "${!builds[@]}"; do
      materials=$(median "$b.materials.cpu")
      boundaries=$(median "$b.boundaries.cpu")
      same=$(cmp -s last.0 "last.$b" && echo yes || echo no)
      printf '%-6s %-4s %-28s %9.2fs %11.2fs %7.2fx %5s\n' "$side" "$format" \
        "${names[$b]}" \
        "$materials" "$boundaries" "$(echo "$boundaries / $materials" | bc -l)" "$same"
    done
  done
done
