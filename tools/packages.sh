# Installs the Debian packages given that are not installed yet (as root).
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core libdeflate-dev liblz4-dev libpng-dev libtiff-dev libjpeg-dev help2man)
TEST_PACKAGES=(libgtest-dev clang-format python3 python3-vtk9 python3-meshio python3-gmsh xvfb xauth xdotool x11-utils imagemagick xclip bc clang libclang-rt-14-dev desktop-file-utils)
