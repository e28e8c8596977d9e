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
set(allowed_volumes "volumes;pictures;core;platform")
set(allowed_forms "forms;pictures;core;platform")
set(allowed_forms/qt "forms/qt;forms;pictures;core;platform")
set(allowed_window "window;core;writers;forms/qt;forms;pictures;platform")
set(allowed_arguments "arguments;writers;volumes;pictures;core;platform")
set(allowed_python "python;arguments;writers;volumes;pictures;core;platform")
set(allowed_cli "cli;arguments;core;writers;volumes;forms;pictures;platform")
# The fuzz targets drive the readers of outside bytes: the picture readers,
# the volume readers and the command's material table.
set(allowed_fuzz "fuzz;cli;arguments;writers;volumes;forms;pictures;core;platform")
# The tests follow the layers too: tests/<layer>/ includes what that layer may,
# the layer itself and the test support; tests/program/ may include anything.
set(below_window "core;writers;forms/qt;forms;pictures;platform")
set(allowed_tests/core "tests/core;core;tests/support")
set(allowed_tests/pictures "tests/pictures;${allowed_pictures};tests/support")
set(allowed_tests/writers "tests/writers;${allowed_writers};tests/support")
set(allowed_tests/volumes "tests/volumes;${allowed_volumes};tests/support")
set(allowed_tests/forms "tests/forms;${allowed_forms};tests/support")
set(allowed_tests/window "tests/window;window;${below_window};tests/support")
set(allowed_tests/program "tests/program;cli;arguments;window;${below_window};tests/support")
set(allowed_tests/support "tests/support;window;${below_window}")
# Headers a layer may not include although their folder is allowed: the
# writers write to a byte sink, never to an output file of their own.
set(forbidden_writers "platform/OutputFile.h")
# The test support of a level above a test's own: the pictures' (BMP files),
# the window's (TestSupport.h, the Qt toolkit) and the program's.
set(pictures_support tests/support/BmpFiles.h tests/support/BmpFixtures.h
    tests/support/DamagedHeaders.h)
set(window_support tests/support/TestSupport.h tests/support/QtToolkit.h)
set(program_support tests/support/ExportProgram.h)
set(forbidden_tests/core ${pictures_support} ${window_support} ${program_support})
set(forbidden_tests/pictures ${window_support} ${program_support})
set(forbidden_tests/writers ${window_support} ${program_support})
set(forbidden_tests/volumes ${window_support} ${program_support})
set(forbidden_tests/forms ${window_support} ${program_support})
set(forbidden_tests/window ${program_support})
set(window_users window/ScanBlock.cpp window/EmitCell.cpp window/MeshExport.cpp
    window/PixelDump.cpp window/Unit1.cpp window/main.cpp)
# ... and the tests of the window and of the program, through the window's test support.
set(window_user_folders tests/window tests/program tests/support)

set(layers platform core pictures writers volumes forms forms/qt window arguments cli python fuzz tests/core
    tests/pictures tests/writers tests/volumes tests/forms tests/window tests/program tests/support)
set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(folder ${header} DIRECTORY)
      get_filename_component(source_folder ${source} DIRECTORY)
      if(header STREQUAL "window/Unit1.h")
        if(NOT source IN_LIST window_users AND NOT source_folder IN_LIST window_user_folders)
          list(APPEND failures "${source}: includes window/Unit1.h, which only the window's commands and tests may")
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
