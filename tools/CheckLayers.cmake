# Fails when a source file includes a header of a layer above its own, so the
# layers cannot grow a cycle. Run by the build (the `layers` target):
#   cmake -DROOT=<project folder> -P tools/CheckLayers.cmake
#
# A folder may include its own headers and those of the folders listed for it.
# The window's header app/Unit1.h is for the code that reaches the controls
# through Form1 only: the handlers, the scan, the cell writer and the
# inspection commands (and the programs and tests on top).
cmake_minimum_required(VERSION 3.22)

set(allowed_platform "platform")
set(allowed_codecs "codecs;platform")
set(allowed_core "core")
set(allowed_quadtree "quadtree;core;codecs;platform")
set(allowed_meshfiles "meshfiles;codecs;platform")
set(allowed_forms "forms;codecs;platform")
set(allowed_forms/qt "forms/qt;forms;codecs;platform")
set(allowed_mesh "mesh;quadtree;meshfiles;forms;codecs;platform")
set(allowed_inspect "inspect;forms;codecs;platform")
set(allowed_app "app;mesh;inspect;quadtree;meshfiles;forms/qt;forms;codecs;platform")
set(allowed_cli "cli;quadtree;meshfiles;forms;codecs;platform")
set(allowed_fuzz "fuzz;codecs;platform")
set(window_users mesh/ScanBlock.cpp mesh/EmitCell.cpp mesh/MeshExport.cpp inspect/PixelDump.cpp
    app/Unit1.cpp app/main.cpp)

set(layers platform codecs core quadtree meshfiles forms forms/qt mesh inspect app cli fuzz)
set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(folder ${header} DIRECTORY)
      if(header STREQUAL "app/Unit1.h")
        if(NOT source IN_LIST window_users)
          list(APPEND failures "${source}: includes app/Unit1.h, which only the window's commands may")
        endif()
      elseif(NOT folder IN_LIST allowed_${layer})
        list(APPEND failures "${source}: includes ${header}, from a layer above ${layer}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across layers:\n  ${text}")
endif()
