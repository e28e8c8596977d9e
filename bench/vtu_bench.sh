#!/usr/bin/env bash
# The .vtu export against VTK's own XML writer and readers, on the 2048 x 2048
# random-colour picture (the worst case: almost every pixel a cell), in one run:
#   - quadmesh-export --format vtu --shared-points (BMP in, file out) for each
#     compression, against vtkXMLUnstructuredGridWriter writing the same mesh from
#     memory with the same compressor;
#   - the sizes of both files;
#   - VTK's XML reader on our file against its legacy reader on our legacy file.
#
#   bash bench/vtu_bench.sh [BUILD_FOLDER]   (default: a Release build in build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-vtu-bench}
build=${1:-$root/build/bench}
if [ -z "${1:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
  cmake --build "$build" -j"$(nproc)" > /dev/null
fi
export_bin="$build/cli/quadmesh-export"
[ -x "$export_bin" ] || export_bin="$build/quadmesh-export"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$root/bench/timing.sh"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
python3 "$root/bench/make_picture.py" random 2048 in.bmp
"$export_bin" in.bmp legacy.vtk > /dev/null
declare -A ours ours_size
for compression in zlib lz4 none; do
  ours[$compression]=$(best_of_three "$export_bin" --format vtu --shared-points \
    --compress "$compression" in.bmp "ours_$compression.vtu")
  ours_size[$compression]=$(stat -c %s "ours_$compression.vtu")
done
cells=$(grep -a -m1 -o 'NumberOfCells="[0-9]*"' ours_zlib.vtu | tr -dc 0-9)
points=$(grep -a -m1 -o 'NumberOfPoints="[0-9]*"' ours_zlib.vtu | tr -dc 0-9)
echo "2048 x 2048 random colours: $cells cells, $points shared points"
declare -A vtk
while read -r name seconds size; do
  vtk[$name]=$seconds
  [ -n "${size:-}" ] && vtk[${name}_size]=$size
done < <(/usr/bin/python3 "$root/bench/vtk_xml_time.py" legacy.vtk "$work" ours_zlib.vtu \
  ours_lz4.vtu ours_none.vtu)

# ours_export: BMP in, finished file out (fsync included); vtk_write: the mesh already in
# memory; the reads: vtkXMLUnstructuredGridReader, best of three.
printf '%-8s %11s %10s %7s %9s %9s %9s %9s\n' compress ours_export vtk_write speedup \
  ours_file vtk_file ours_read vtk_read
for compression in zlib lz4 none; do
  vtk_s=${vtk[vtk_write_$compression]}
  printf '%-8s %10.3fs %9.3fs %6.1fx %8.1fM %8.1fM %8.3fs %8.3fs\n' "$compression" \
    "${ours[$compression]}" "$vtk_s" "$(echo "$vtk_s / ${ours[$compression]}" | bc -l)" \
    "$(echo "${ours_size[$compression]} / 1000000" | bc -l)" \
    "$(echo "${vtk[vtk_write_${compression}_size]} / 1000000" | bc -l)" \
    "${vtk[read_ours_$compression]}" "${vtk[vtk_read_$compression]}"
done
# CPU time (user + system) tells less of the other programs sharing the machine.
read -r user_s sys_s < <({ /usr/bin/time -f "%U %S" "$export_bin" --format vtu --shared-points \
  in.bmp ours_zlib.vtu > /dev/null; } 2>&1 | tail -1)
cpu_s=$(echo "$user_s + $sys_s" | bc -l)
printf 'CPU time, zlib: ours %.2fs on all cores, VTK %.2fs (%.1fx)\n' "$cpu_s" \
  "${vtk[vtk_write_cpu_zlib]}" "$(echo "${vtk[vtk_write_cpu_zlib]} / $cpu_s" | bc -l)"
printf 'VTK loads our legacy file in %.3fs: %.1fx the time of our zlib .vtu\n' \
  "${vtk[legacy_read]}" "$(echo "${vtk[legacy_read]} / ${vtk[read_ours_zlib]}" | bc -l)"
