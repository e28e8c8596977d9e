#!/usr/bin/env bash
# The largest picture in the solvers' formats: the 65536 x 65536 shapes picture
# (a 12 GiB BMP) with --conforming mixed --materials --boundaries, into msh
# (text and binary), inp and vtu; one run each, with the time and the peak
# resident memory. Needs about 13 GB of disk for the picture.
#
#   bash bench/huge_solver_bench.sh [BUILD_FOLDER]   (default: a Release build in build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-huge-solver-bench}
build=${1:-$root/build/bench}
mkdir -p "$build" && build=$(cd "$build" && pwd)
if [ -z "${1:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
  cmake --build "$build" -j"$(nproc)" --target quadmesh-export > /dev/null
fi
export_bin="$build/cli/quadmesh-export"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_picture.py" shapes 65536 in.bmp

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
refined=(--conforming mixed --materials --boundaries)
for run in "msh out.msh" "msh out.msh --binary" "inp out.inp" "vtu out.vtu"; do
  read -r format output extra <<< "$run"
  # shellcheck disable=SC2086
  /usr/bin/time -f "%M %e" -o time.txt "$export_bin" --format "$format" $extra "${refined[@]}" \
    in.bmp "$output" > /dev/null 2> summary.txt
  read -r rss_k took < time.txt
  printf '%-4s %-9s %8.1f s %6.0f MiB  %s\n' "$format" "${extra:--}" "$took" \
    "$(echo "$rss_k / 1024" | bc -l)" "$(tail -1 summary.txt | sed 's/^quadmesh-export: //')"
  rm -f "$output"
done
