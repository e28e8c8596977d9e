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

BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core libdeflate-dev liblz4-dev libpng-dev libtiff-dev libjpeg-dev help2man pybind11-dev python3-dev python3-numpy)
TEST_PACKAGES=(libgtest-dev ccache man-db clang-format python3 python3-pytest python3-setuptools python3-wheel python3-pip python3-vtk9 python3-meshio python3-getfem python3-gmsh python3-dolfinx xvfb xauth xdotool x11-utils imagemagick xclip bc clang libclang-rt-14-dev desktop-file-utils libdeal.ii-dev calculix-ccx)

# The XML parser that VTK's readers in the tests use must be the one users have:
# Debian 12's security updates of libexpat1 change how it parses, and a reader
# that works only with an older expat must fail here as it fails for them.
# The package lists are refreshed when they are more than a day old.
ensure_current_expat() {
  export DEBIAN_FRONTEND=noninteractive
  find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | grep -q . ||
    apt-get update -qq
  local installed candidate
  installed=$(dpkg-query -W -f='${Version}' libexpat1 2>/dev/null || true)
  candidate=$(apt-cache policy libexpat1 | sed -n 's/^ *Candidate: *//p')
  [ -z "$candidate" ] || [ "$candidate" = "(none)" ] || [ "$installed" = "$candidate" ] && return 0
  echo "Upgrading libexpat1 from ${installed:-nothing} to $candidate"
  apt-get install -y -qq --only-upgrade libexpat1
}
