#!/usr/bin/env bash
# The export's speed against the floor (copying its output with cp), for pictures of
# random colours (almost every pixel a cell), shapes on black, and one colour.
#
#   bash bench/run.sh            sides 512 to 4096, the window's export, VTK's own writer
#   bash bench/run.sh --huge     also one 65536 x 65536 picture (a 12 GiB BMP; needs ~30 GB of disk)
#
# Pictures and outputs go to $BENCH_DIR (default /tmp/quadmesh-bench), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/quadmesh-bench}
build="$root/build/bench"
huge=${1:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADMESH_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$root/bench/timing.sh"

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r)"
echo
# export: elapsed, best of three, including the fsync that makes the file durable;
# cpu: user + system time of one run; cp: copying the output, best of three.
printf '%-7s %6s %10s %9s %9s %8s %8s %7s %9s\n' kind side cells output export cpu "cp" ratio peak_rss
for kind in random shapes flat; do
  for side in 512 1024 2048 4096; do
    python3 "$root/bench/make_picture.py" "$kind" "$side" in.bmp
    export_s=$(best_of_three "$build/cli/quadmesh-export" in.bmp out.vtk)
    read -r user_s sys_s rss < <( { /usr/bin/time -f "%U %S %M" "$build/cli/quadmesh-export" in.bmp out.vtk > /dev/null; } 2>&1 | tail -1)
    copy_s=$(best_of_three cp out.vtk copy.vtk)
    cells=$(grep -a -m1 '^CELLS' out.vtk | cut -d' ' -f2)
    size=$(stat -c %s out.vtk)
    printf '%-7s %6d %10d %8.1fM %8.3fs %7.2fs %7.3fs %6.1fx %8.0fM\n' "$kind" "$side" "$cells" \
      "$(echo "$size / 1000000" | bc -l)" "$export_s" "$(echo "$user_s + $sys_s" | bc -l)" "$copy_s" \
      "$(echo "$export_s / $copy_s" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
    rm -f out.vtk copy.vtk
  done
done

echo
echo "The window's export (offscreen) against the command, random colours:"
printf '%6s %9s %9s %7s %12s\n' side window command ratio memo2_shown
for side in 1024 2048; do
  python3 "$root/bench/make_picture.py" random "$side" in.bmp
  window_s=; memo_s=
  for _ in 1 2 3; do  # the best of three, as for the command
    read -r took memo _ < <("$build/app/window_export_bench" in.bmp 2>/dev/null)
    if [ -z "$window_s" ] || [ "$(echo "$took < $window_s" | bc)" = 1 ]; then
      window_s=$took
      memo_s=$memo
    fi
  done
  command_s=$(best_of_three "$build/cli/quadmesh-export" in.bmp out.vtk)
  printf '%6d %8.3fs %8.3fs %6.1fx %10.1fms\n' "$side" "$window_s" "$command_s" \
    "$(echo "$window_s / $command_s" | bc -l)" "$(echo "$memo_s * 1000" | bc -l)"
done

if /usr/bin/python3 -c 'import vtk' 2> /dev/null; then
  echo
  echo "VTK's own writer on the same mesh (2048 x 2048 random colours):"
  python3 "$root/bench/make_picture.py" random 2048 in.bmp
  command_s=$(best_of_three "$build/cli/quadmesh-export" in.bmp out.vtk)
  vtk_s=$(/usr/bin/python3 "$root/bench/vtk_writer_time.py" out.vtk vtk.vtk)
  copy_s=$(best_of_three cp out.vtk copy.vtk)
  printf 'quadmesh-export %.3fs (%.1fx cp), vtkUnstructuredGridWriter %.3fs (%.1fx cp)\n' \
    "$command_s" "$(echo "$command_s / $copy_s" | bc -l)" "$vtk_s" "$(echo "$vtk_s / $copy_s" | bc -l)"
  rm -f out.vtk vtk.vtk copy.vtk
fi

if /usr/bin/python3 -c 'import vtk' 2> /dev/null; then
  echo
  BENCH_DIR="$work/vtu" bash "$root/bench/vtu_bench.sh" "$build"
fi

if [ "$huge" = "--huge" ]; then
  echo
  echo "65536 x 65536 shapes on black (12 GiB BMP):"
  python3 "$root/bench/make_picture.py" shapes 65536 in.bmp
  /usr/bin/time -f "export %e s, peak resident %M KB" "$build/cli/quadmesh-export" in.bmp out.vtk
  echo "picture $(stat -c %s in.bmp) bytes, output $(stat -c %s out.vtk) bytes"
  for variant in "--format vtu --shared-points --cell-colors" "--shared-points --y-up"; do
    # shellcheck disable=SC2086  # the variant is several words
    /usr/bin/time -f "$variant: export %e s, peak resident %M KB" \
      "$build/cli/quadmesh-export" $variant in.bmp out.mesh
    echo "output $(stat -c %s out.mesh) bytes"
  done
fi
