#!/usr/bin/env bash
# --phases and --defeature against the plain export, on a photo-like picture
# (make_phases_picture.py: a drifting matrix, three inclusion phases with
# anti-aliased edges, noise on every pixel, lone flecks). For each command
# line: the best of three wall and CPU times (user + system), the peak resident
# memory of the last run, the cells and the output's size, and what the summary
# line adds. The plain export of the same noisy picture is what the options
# are held against: it reads the same pixels and writes a cell a pixel.
#
#   bash bench/phases_bench.sh EXPORT [SIDE [NOISE]]   (default 4096, 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export_bin=$(realpath "$1")
side=${2:-4096}
noise=${3:-8}
work=${BENCH_DIR:-/tmp/quadmesh-phases-bench}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Debian's python3-numpy is for the system interpreter.
/usr/bin/python3 "$root/bench/make_phases_picture.py" "$side" phases.bmp "$noise"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
printf '%-34s %9s %9s %9s %10s %9s\n' options wall cpu peak_rss cells output
run() {
  local label=$1
  shift
  local best_wall= best_cpu= rss= cells=
  for _ in 1 2 3; do
    read -r wall cpu rss <<< "$(/usr/bin/time -f "%e %U %S %M" -o time.txt "$export_bin" "$@" \
      phases.bmp out.vtk 2> err.txt > /dev/null; awk '{print $1, $2 + $3, $4}' time.txt)"
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then best_cpu=$cpu; fi
  done
  cells=$(sed -n 's/^quadmesh-export: \([0-9]*\) cells.*/\1/p' err.txt)
  printf '%-34s %8.2fs %8.2fs %8.0fM %10s %8.1fM\n' "$label" "$best_wall" "$best_cpu" \
    "$(echo "$rss / 1024" | bc -l)" "$cells" \
    "$(echo "$(stat -c %s out.vtk) / 1000000" | bc -l)"
  sed -n 's/^quadmesh-export: [0-9]* cells.*written to out.vtk//p' err.txt | sed 's/^/    /'
  rm -f out.vtk
}
run "plain"
run "--materials" --materials
run "--phases 4" --phases 4
run "--phases 4 --defeature 16" --phases 4 --defeature 16
run "--phases 4 --defeature 16 --bound." --phases 4 --defeature 16 --boundaries
run "--defeature 16" --defeature 16
