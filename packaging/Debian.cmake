# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install`
# installs, under /usr. Its dependencies are the libraries the programs link
# (found by dpkg-shlibdeps) and what Qt loads at run time.
set(CPACK_PACKAGE_NAME quadmesh)
set(CPACK_PACKAGE_VENDOR "the quadmesh developers")
set(CPACK_PACKAGE_CONTACT "the quadmesh developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture to region quadtree to VTK mesh, in a window or a command")
set(CPACK_PACKAGE_DESCRIPTION
    "quadmesh decomposes a picture into a region quadtree and writes its blocks as\n quadrilateral cells of a VTK unstructured grid (legacy .vtk or XML .vtu).")
set(CPACK_GENERATOR DEB)
# Installed with DESTDIR into the package's tree, so that the install rules see
# the final prefix /usr (the desktop entry names its command's full path).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUADMESH_GUI)
  # Loaded by Qt, not linked: the X11 platform plugin and a font.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
endif()
# The Python module: NumPy at run time, and the interpreter it was built for.
if(TARGET quadmesh_python)
  set(python_depends "python3-numpy, python3 (>= ${QUADMESH_PYTHON_VERSION}), python3 (<< ${QUADMESH_PYTHON_NEXT_VERSION})")
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${python_depends}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${python_depends}")
  endif()
endif()
include(CPack)
