#!/usr/bin/env bash
# The command on a two-phase volume (spheres in a matrix, bench/make_spheres.py)
# as raw 8-bit labels: wall and CPU time, peak memory, cells against voxels,
# for each format given (default vtu).
#
# Usage: bench/volume_export_bench.sh QUADMESH_EXPORT N [FORMAT ...] [-- OPTION ...]
# The volume is made once as /tmp/spheres<N>.raw.
set -euo pipefail
export_program=$1
n=$2
shift 2
formats=()
while (($#)) && [[ $1 != -- ]]; do formats+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
((${#formats[@]})) || formats=(vtu)
here=$(cd "$(dirname "$0")" && pwd)
volume=/tmp/spheres$n.raw
[[ -f $volume ]] || /usr/bin/python3 "$here/make_spheres.py" "$n" "$volume"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "spheres $n^3 ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)) options: $*"
for format in "${formats[@]}"; do
  /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$export_program" "$@" \
    --raw "${n}x${n}x${n}:u8" "$volume" "$out/mesh.$format" 2> "$out/summary" > /dev/null
  read -r wall user sys rss < "$out/time"
  cells=$(grep -o '[0-9]* cells' "$out/summary" | cut -d' ' -f1)
  awk -v f="$format" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v c="$cells" -v n="$n" \
    'BEGIN { printf "%-4s wall %6.2f s  cpu %6.2f s  peak %7.1f MiB  %d cells = %.2f%% of the voxels  %.1f M voxels/s\n",
             f, w, u + s, m / 1024, c, 100 * c / (n * n * n), n * n * n / w / 1e6 }'
  rm -f "$out/mesh.$format"
done
