# Fails when a source file includes a header of a layer above its own, so the
# layers cannot grow a cycle. Run by the build (the `layers` target):
#   cmake -DROOT=<project folder> -P tools/CheckLayers.cmake
#
# A folder may include its own headers and those of the folders listed for it.
# The window's header window/Unit1.h is for the code that reaches the controls
# through Form1 only: the handlers, the scan, the cell writer and the
# inspection commands (and the programs and tests on top).
cmake_minimum_required(VERSION 3.22)

set(allowed_platform "platform")
set(allowed_pictures "pictures;core;platform")
set(allowed_core "core")
set(allowed_writers "writers;core;pictures;platform")
set(allowed_forms "forms;pictures;core;platform")
set(allowed_forms/qt "forms/qt;forms;pictures;core;platform")
set(allowed_window "window;core;writers;forms/qt;forms;pictures;platform")
set(allowed_cli "cli;core;writers;forms;pictures;platform")
set(allowed_fuzz "fuzz;pictures;core;platform")
# Headers a layer may not include although their folder is allowed: the
# writers write to a byte sink, never to an output file of their own.
set(forbidden_writers "platform/OutputFile.h")
set(window_users window/ScanBlock.cpp window/EmitCell.cpp window/MeshExport.cpp
    window/PixelDump.cpp window/Unit1.cpp window/main.cpp)

set(layers platform core pictures writers forms forms/qt window cli fuzz)
set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(folder ${header} DIRECTORY)
      if(header STREQUAL "window/Unit1.h")
        if(NOT source IN_LIST window_users)
          list(APPEND failures "${source}: includes window/Unit1.h, which only the window's commands may")
        endif()
      elseif(header IN_LIST forbidden_${layer})
        list(APPEND failures "${source}: includes ${header}, which ${layer}/ may not")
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
