#!/usr/bin/env bash
# The mesher as a user's program gets it:
#
#   bash tests/package/check_package.sh BUILD_FOLDER
#
# 1. Installs the build's library component (cmake --install --component
#    development) into a scratch prefix and checks it: the five libraries, the
#    CMake package, every header of their layers under include/quadmesh/ and no
#    other, and no installed header that includes one that is not installed.
# 2. Links the libraries whole into a shared object, which fails unless they
#    are position-independent.
# 3. Configures examples/ as a project of its own against the prefix
#    (find_package), builds it with the build's compiler and flags, runs it and
#    checks the .vtu it writes with VTK (check_array_mesh.py).
#
# Exit status 0 when all holds; 1 with every failure listed (the scratch folder
# is kept); 77 when VTK's Python module is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: check_package.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
python=${QUADMESH_VTK_PYTHON:-/usr/bin/python3}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadmesh-package.XXXXXX")
prefix=$scratch/prefix
layers=(platform pictures core writers volumes)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ $failures -ne 0 ]; then
    echo "package: $failures failures (scratch folder kept: $scratch)"
    exit 1
  fi
  rm -rf "$scratch"
  exit 0
}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

"$python" -c 'import vtkmodules.vtkIOXML' 2>/dev/null || {
  echo "package: skipped, $python has no VTK module (python3-vtk9)"
  rm -rf "$scratch"
  exit 77
}

# ---- 1. the installed library ----
if ! cmake --install "$build" --prefix "$prefix" --component development >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install $build --component development"
  finish
fi
libraries=()
for layer in "${layers[@]}"; do
  library=$prefix/lib/libquadmesh_$layer.a
  [ -f "$library" ] && libraries+=("$library") || fail "no library $library"
  expected=$(cd "$root" && find "$layer" -maxdepth 1 -name '*.h' | sort)
  installed=$(cd "$prefix/include/quadmesh" 2>/dev/null && find "$layer" -name '*.h' | sort)
  [ "$expected" = "$installed" ] ||
    fail "include/quadmesh/$layer/ differs from $layer/'s headers: $(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]' | head -n 5)"
done
for file in quadmeshConfig.cmake quadmeshConfigVersion.cmake quadmeshTargets.cmake; do
  [ -f "$prefix/lib/cmake/quadmesh/$file" ] || fail "no $file in $prefix/lib/cmake/quadmesh"
done
others=$(cd "$prefix/include/quadmesh" && ls | grep -vxE "$(
  IFS='|'
  echo "${layers[*]}"
)")
[ -z "$others" ] || fail "include/quadmesh/ holds more than the library's layers: $others"
# An installed header that includes a header left out could not be compiled.
while IFS= read -r header; do
  while IFS= read -r included; do
    [ -f "$prefix/include/quadmesh/$included" ] ||
      fail "include/quadmesh/$header includes \"$included\", which is not installed"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$prefix/include/quadmesh/$header")
done < <(cd "$prefix/include/quadmesh" && find . -name '*.h' | sed 's|^\./||')

# ---- 2. position-independent code ----
compiler=$(cache CMAKE_CXX_COMPILER)
if [ ${#libraries[@]} -eq ${#layers[@]} ] &&
  ! "$compiler" -shared -o "$scratch/whole.so" -Wl,--whole-archive "${libraries[@]}" \
    -Wl,--no-whole-archive >"$scratch/shared.log" 2>&1; then
  fail "the libraries do not link into a shared object: $(grep -m 3 -i 'relocation\|error' "$scratch/shared.log")"
fi

# ---- 3. the example, built out of tree against the prefix ----
flags=""
[ "$(cache QUADMESH_SANITIZE)" = ON ] && flags="-fsanitize=address,undefined"
if ! cmake -S "$root/examples" -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_COMPILER_LAUNCHER="$(cache CMAKE_CXX_COMPILER_LAUNCHER)" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$scratch/configure.log" 2>&1; then
  tail -n 20 "$scratch/configure.log"
  fail "examples/ does not configure against $prefix"
  finish
fi
if ! cmake --build "$scratch/example" >"$scratch/build.log" 2>&1; then
  tail -n 30 "$scratch/build.log"
  fail "examples/ does not build against $prefix"
  finish
fi
mkdir -p "$scratch/run"
if ! (cd "$scratch/run" && "$scratch/example/mesh_array" array.vtu >"$scratch/run.out" 2>&1); then
  fail "mesh_array: $(cat "$scratch/run.out")"
  finish
fi
summary=$(cat "$scratch/run.out")
cells=$(sed -n 's/^\([0-9]*\) cells, [0-9]* points written to array\.vtu$/\1/p' "$scratch/run.out")
if [ -z "$cells" ]; then
  fail "mesh_array printed '$summary', not 'N cells, P points written to array.vtu'"
else
  "$python" "$root/tests/package/check_array_mesh.py" "$scratch/run/array.vtu" "$cells" ||
    fail "the mesh mesh_array wrote"
fi
[ $failures -eq 0 ] && echo "package: installed library as expected, position-independent; examples/ built against it wrote $summary"
finish
