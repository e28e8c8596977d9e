# The mesher as a library for other C++ programs: `cmake --install` puts the
# layers below the form layer (platform, pictures, core, writers, volumes) into
# lib/, their headers into include/quadmesh/ (each in its layer's folder, so that
# "core/Scan.h" means the same file in the tree and installed), and a CMake
# package, so that a user's CMakeLists.txt says
#
#   find_package(quadmesh REQUIRED)
#   target_link_libraries(app PRIVATE quadmesh::core quadmesh::io)
#
# quadmesh::core is the mesher (it needs only the bitmap type of the pictures
# layer); quadmesh::io adds the picture readers, the volume readers, the mesh
# file writers and the safe output files. examples/ is such a program;
# docs/library.md tells the rest.
# All of it is the install component "development".
include(CMakePackageConfigHelpers)

set(quadmesh_layers platform pictures core writers volumes)
set(quadmesh_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quadmesh)

add_library(io INTERFACE)
add_library(quadmesh::io ALIAS io)
target_link_libraries(io INTERFACE pictures writers volumes platform)

install(TARGETS ${quadmesh_layers} io
  EXPORT quadmeshTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(layer IN LISTS quadmesh_layers)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quadmesh COMPONENT development
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT quadmeshTargets NAMESPACE quadmesh::
  DESTINATION ${quadmesh_cmake_dir} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quadmeshConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quadmeshConfig.cmake
  INSTALL_DESTINATION ${quadmesh_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quadmeshConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quadmeshConfig.cmake
              ${PROJECT_BINARY_DIR}/quadmeshConfigVersion.cmake
  DESTINATION ${quadmesh_cmake_dir} COMPONENT development)
