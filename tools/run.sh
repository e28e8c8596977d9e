#!/usr/bin/env bash
# The run command: installs the Debian packages it needs, builds the programs,
# installs them with the project's install rules (cmake --install) and opens the
# window on the sample picture (the window reads test.bmp from its working folder).
#
# The end-to-end window test starts the window through this very script, so that
# what it checks is what a user runs; it points these at its own folders:
#   QUADMESH_BUILD_DIR   the build folder (default build/app); one that is
#                        configured already is built as it was configured
#   QUADMESH_PREFIX      where to install (default /usr/local, whose bin/ is on
#                        the PATH)
#   QUADMESH_WINDOW_DIR  the window's working folder (default samples/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADMESH_BUILD_DIR:-$root/build/app}
prefix=${QUADMESH_PREFIX:-/usr/local}
window_dir=${QUADMESH_WINDOW_DIR:-$root/samples}
source "$root/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DQUADMESH_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix"
echo "Installed quadmesh and quadmesh-export in $prefix/bin (to uninstall: xargs -d '\n' rm -f < $build/install_manifest.txt)"
cd "$window_dir"
exec "$prefix/bin/quadmesh"
