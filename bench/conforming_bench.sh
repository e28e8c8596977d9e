#!/usr/bin/env bash
# The refined exports (--max-cell, --balance, --conforming) against the plain
# export of the same picture, in the same run: time (best of three), the ratio
# to the plain export, cells, output size and peak resident memory.
#
#   bash bench/conforming_bench.sh          random 2048 and shapes 2048 and 4096
#   bash bench/conforming_bench.sh --huge   also shapes 65536 (a 12 GiB BMP; ~30 GB of disk)
#   bash bench/conforming_bench.sh --huge-only   shapes 65536 alone
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-conforming-bench), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-conforming-bench}
build="$root/build/bench"
huge=${1:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target quadmesh-export > /dev/null
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$root/bench/timing.sh"

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r)"
printf '%-7s %6s %-4s %-22s %10s %9s %9s %7s %9s\n' kind side file options cells output export ratio peak_rss

# One row: the export with these options into out.$ext, timed against $plain_s
# (the first row of its picture and format).
row() {
  local kind=$1 side=$2 runs=$3
  shift 3
  local took start
  if [ "$runs" = 1 ]; then
    start=$(date +%s.%N)
    "$build/cli/quadmesh-export" "$@" in.bmp "out.$ext" > /dev/null 2> /dev/null
    took=$(echo "$(date +%s.%N) - $start" | bc)
  else
    took=$(best_of_three "$build/cli/quadmesh-export" "$@" in.bmp "out.$ext" 2> /dev/null)
  fi
  /usr/bin/time -o rss.txt -f "%M" "$build/cli/quadmesh-export" "$@" in.bmp "out.$ext" \
    > /dev/null 2> summary.txt
  local rss
  rss=$(cat rss.txt)
  [ -z "${plain_s:-}" ] && plain_s=$took
  local label="${*:-plain}"
  printf '%-7s %6d %-4s %-22s %10s %8.1fM %8.3fs %6.2fx %8.0fM\n' "$kind" "$side" "$ext" "$label" \
    "$(grep -o '[0-9]* cells' summary.txt | cut -d' ' -f1)" \
    "$(echo "$(stat -c %s "out.$ext") / 1000000" | bc -l)" "$took" \
    "$(echo "$took / $plain_s" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  rm -f "out.$ext"
}

cases=("" "--shared-points" "--max-cell 16" "--balance" "--conforming mixed" "--conforming tri" "--conforming quad")
pictures=("random 2048" "shapes 2048" "shapes 4096")
[ "$huge" = --huge-only ] && pictures=()
for picture in "${pictures[@]}"; do
  read -r kind side <<< "$picture"
  python3 "$root/bench/make_picture.py" "$kind" "$side" in.bmp
  for ext in vtk vtu; do
    plain_s=
    for options in "${cases[@]}"; do
      # shellcheck disable=SC2086
      row "$kind" "$side" 3 $options
    done
  done
done
if [ "$huge" = --huge ] || [ "$huge" = --huge-only ]; then
  python3 "$root/bench/make_picture.py" shapes 65536 in.bmp
  for ext in vtk vtu; do
    plain_s=
    for options in "" "--conforming mixed"; do
      # shellcheck disable=SC2086
      row shapes 65536 1 $options
    done
  done
fi
