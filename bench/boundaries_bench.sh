#!/usr/bin/env bash
# --boundaries against the same export without it (with --materials, which it
# implies, and the shared points it writes), plain and conforming: time (best
# of three), peak resident memory, cells, points and boundary lines.
#
#   bash bench/boundaries_bench.sh [SIDE...]   shapes SIDE (default 4096) and random255 2048
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-boundaries-bench), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-boundaries-bench}
build="$root/build/bench"
sides=("${@:-4096}")

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target quadmesh-export > /dev/null
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$root/bench/timing.sh"

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r)"
printf '%-16s %-4s %-34s %9s %9s  %s\n' picture file options export peak_rss summary
pictures=("random255 2048")
for side in "${sides[@]}"; do pictures+=("shapes $side"); done
for picture in "${pictures[@]}"; do
  read -r kind side <<< "$picture"
  python3 "$root/bench/make_picture.py" "$kind" "$side" in.bmp
  for options in "--materials --shared-points" "--boundaries" "--boundaries=sides" \
                 "--conforming mixed --materials" "--conforming mixed --boundaries" \
                 "--conforming quad --materials" "--conforming quad --boundaries"; do
    for ext in vtk vtu; do
      # shellcheck disable=SC2086
      took=$(best_of_three "$build/cli/quadmesh-export" $options in.bmp "out.$ext" 2> /dev/null)
      # shellcheck disable=SC2086
      /usr/bin/time -o rss.txt -f "%M" "$build/cli/quadmesh-export" $options in.bmp "out.$ext" \
        > /dev/null 2> summary.txt
      printf '%-16s %-4s %-34s %8.3fs %8.0fM  %s\n' "$kind $side" "$ext" "$options" "$took" \
        "$(echo "$(cat rss.txt) / 1024" | bc -l)" \
        "$(grep -o '[0-9]* cells, [0-9]* points' summary.txt)$(grep -o ', [0-9]* boundary lines' summary.txt || true)"
      rm -f "out.$ext"
    done
  done
done
