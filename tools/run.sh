#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the sample picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/app" -DQUADMESH_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/app" -j"$(nproc)"
cd "$root/samples"
exec "$root/build/app/quadmesh"
