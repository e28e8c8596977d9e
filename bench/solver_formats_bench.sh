#!/usr/bin/env bash
# The solvers' formats (Gmsh MSH, Abaqus INP) with --materials against the .vtu
# export, side by side, on 2048 x 2048 pictures where almost every pixel is a
# cell: random colours (16.7 million possible, about 3.7 million distinct: as
# many materials), and random choices of 65535 and of 255 colours. For each
# command: the best of three times, the CPU time, the peak resident memory and
# the output's size; for the random picture, then, each solver export's time
# and memory against the default .vtu export's.
#
#   bash bench/solver_formats_bench.sh [BUILD_FOLDER]   (default: a Release build in build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-solver-bench}
build=${1:-$root/build/bench}
mkdir -p "$build" && build=$(cd "$build" && pwd)
if [ -z "${1:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
  cmake --build "$build" -j"$(nproc)" --target quadmesh-export > /dev/null
fi
export_bin="$build/cli/quadmesh-export"
[ -x "$export_bin" ] || export_bin="$build/quadmesh-export"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$root/bench/timing.sh"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
printf '%-12s %-44s %8s %7s %9s %9s\n' picture command time cpu peak_rss output
run() {  # picture, output, options...
  local picture=$1 output=$2
  shift 2
  local shown="$* $output"
  if ! "$export_bin" "$@" "$picture.bmp" "$output" > /dev/null 2> err.txt; then
    printf '%-12s %-44s refused: %s\n' "$picture" "$shown" "$(head -1 err.txt)"
    return
  fi
  local took user_s sys_s rss_k
  took=$(best_of_three "$export_bin" "$@" "$picture.bmp" "$output" 2> /dev/null)
  read -r user_s sys_s rss_k <<< "$(/usr/bin/time -f "%U %S %M" "$export_bin" "$@" \
    "$picture.bmp" "$output" 2>&1 > /dev/null | tail -1)"
  printf '%-12s %-44s %7.3fs %6.2fs %8.0fM %8.1fM\n' "$picture" "$shown" "$took" \
    "$(echo "$user_s + $sys_s" | bc)" "$(echo "$rss_k / 1024" | bc -l)" \
    "$(echo "$(stat -c %s "$output") / 1000000" | bc -l)"
  rm -f "$output"
  last_time=$took last_rss=$rss_k
}
ratios=()
against_vtu() {  # label: the last run against the one of the default .vtu export
  ratios+=("$(printf '%-44s time %5.2fx  peak_rss %5.2fx' "$1" \
    "$(echo "$last_time / $vtu_time" | bc -l)" "$(echo "$last_rss / $vtu_rss" | bc -l)")")
}
for picture in random random65535 random255; do
  python3 "$root/bench/make_picture.py" "$picture" 2048 "$picture.bmp"
  run "$picture" out.vtu --format vtu
  vtu_time=$last_time vtu_rss=$last_rss
  run "$picture" out.vtu --format vtu --shared-points
  run "$picture" out.vtu --format vtu --shared-points --materials
  run "$picture" out.msh --format msh
  run "$picture" out.msh --format msh --materials
  [ "$picture" = random ] && against_vtu "--format msh --materials"
  run "$picture" out.msh --format msh --binary --materials
  [ "$picture" = random ] && against_vtu "--format msh --binary --materials"
  run "$picture" out.inp --format inp --materials
  [ "$picture" = random ] && against_vtu "--format inp --materials"
  rm -f "$picture.bmp"
done
echo "random, against --format vtu (best times, peak resident memory):"
printf '  %s\n' "${ratios[@]}"
