#!/usr/bin/env bash
# The .vtu export against VTK's own XML writer and readers, on the 2048 x 2048
# random-colour picture (the worst case: almost every pixel a cell), in one run:
#   - quadmesh-export --format vtu --shared-points (BMP in, file out) for each
#     layout (inline base64 arrays, the default; raw appended data, --appended) and
#     each compression, against vtkXMLUnstructuredGridWriter writing the same mesh
#     from memory in the same layout with the same compressor;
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

layouts=(inline appended)
compressions=(zlib lz4 none)
# The options that choose a layout.
layout_options() { [ "$1" = appended ] && echo --appended || true; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
python3 "$root/bench/make_picture.py" random 2048 in.bmp
"$export_bin" in.bmp legacy.vtk > /dev/null
declare -A ours ours_size
ours_files=()
for layout in "${layouts[@]}"; do
  for compression in "${compressions[@]}"; do
    name=${layout}_$compression
    # shellcheck disable=SC2046 # no option for the default layout
    ours[$name]=$(best_of_three "$export_bin" --format vtu --shared-points $(layout_options "$layout") \
      --compress "$compression" in.bmp "ours_$name.vtu")
    ours_size[$name]=$(stat -c %s "ours_$name.vtu")
    ours_files+=("ours_$name.vtu")
  done
done
cells=$(grep -a -m1 -o 'NumberOfCells="[0-9]*"' ours_inline_zlib.vtu | tr -dc 0-9)
points=$(grep -a -m1 -o 'NumberOfPoints="[0-9]*"' ours_inline_zlib.vtu | tr -dc 0-9)
echo "2048 x 2048 random colours: $cells cells, $points shared points"
declare -A vtk
while read -r name seconds size; do
  vtk[$name]=$seconds
  [ -n "${size:-}" ] && vtk[${name}_size]=$size
done < <(/usr/bin/python3 "$root/bench/vtk_xml_time.py" legacy.vtk "$work" "${ours_files[@]}")

# ours_export: BMP in, finished file out (fsync included); vtk_write: the mesh already in
# memory; the reads: vtkXMLUnstructuredGridReader, best of three.
printf '%-8s %-8s %11s %10s %7s %9s %9s %9s %9s\n' layout compress ours_export vtk_write speedup \
  ours_file vtk_file ours_read vtk_read
for layout in "${layouts[@]}"; do
  for compression in "${compressions[@]}"; do
    name=${layout}_$compression
    vtk_s=${vtk[vtk_write_$name]}
    printf '%-8s %-8s %10.3fs %9.3fs %6.1fx %8.1fM %8.1fM %8.3fs %8.3fs\n' "$layout" "$compression" \
      "${ours[$name]}" "$vtk_s" "$(echo "$vtk_s / ${ours[$name]}" | bc -l)" \
      "$(echo "${ours_size[$name]} / 1000000" | bc -l)" \
      "$(echo "${vtk[vtk_write_${name}_size]} / 1000000" | bc -l)" \
      "${vtk[read_ours_$name]}" "${vtk[vtk_read_$name]}"
  done
done
# CPU time (user + system) tells less of the other programs sharing the machine.
for layout in "${layouts[@]}"; do
  # shellcheck disable=SC2046
  read -r user_s sys_s < <({ /usr/bin/time -f "%U %S" "$export_bin" --format vtu --shared-points \
    $(layout_options "$layout") in.bmp cpu.vtu > /dev/null; } 2>&1 | tail -1)
  cpu_s=$(echo "$user_s + $sys_s" | bc -l)
  printf 'CPU time, %s zlib: ours %.2fs on all cores, VTK %.2fs (%.1fx)\n' "$layout" "$cpu_s" \
    "${vtk[vtk_write_cpu_${layout}_zlib]}" \
    "$(echo "${vtk[vtk_write_cpu_${layout}_zlib]} / $cpu_s" | bc -l)"
done
for layout in "${layouts[@]}"; do
  printf 'VTK loads our legacy file in %.3fs: %.1fx the time of our %s zlib .vtu\n' \
    "${vtk[legacy_read]}" "$(echo "${vtk[legacy_read]} / ${vtk[read_ours_${layout}_zlib]}" | bc -l)" \
    "$layout"
  printf '  in CPU time: %.3fs against %.3fs, %.1fx\n' "${vtk[legacy_read_cpu]}" \
    "${vtk[read_cpu_ours_${layout}_zlib]}" \
    "$(echo "${vtk[legacy_read_cpu]} / ${vtk[read_cpu_ours_${layout}_zlib]}" | bc -l)"
done
