#pragma once

#include <exception>
#include <new>
#include <string>

#include "cli/HeadlessExport.h"
#include "pictures/Errors.h"
#include "pictures/FileSave.h"
#include "platform/FileError.h"
#include "platform/OutOfMemory.h"
#include "platform/OutputFile.h"

namespace quadmesh {

// The standard error report, and below it a decoding library's own words.
int Fail(const std::exception& error);

// Where the count goes: stdout, unless the mesh itself goes there ("-",
// /dev/stdout, or a name of the file stdout is redirected to).
bool MeshGoesToStdout(const std::string& output);

// The input's name in messages.
inline std::string Shown(const std::string& path) { return path == "-" ? "standard input" : path; }

// Runs `step`, turning what it throws into the standard error report.
template <class Step>
int Reported(Step&& step) {
  try {
    return step();
  } catch (const FileError& error) {
    // "-" is standard output, and says so.
    if (error.Path() == "-")
      return Fail(pictures::EFormError("Cannot write to standard output", error.what()));
    try {
      pictures::ThrowCannotCreate(error);
    } catch (const std::exception& report) {
      return Fail(report);
    }
  } catch (const OutOfMemory& error) {
    return Fail(pictures::EOutOfResources("Out of memory", error.Reason()));
  } catch (const std::bad_alloc&) {
    return Fail(pictures::EOutOfResources("Out of memory"));
  } catch (const std::exception& error) {
    return Fail(error);
  }
  return kFailed;
}

}  // namespace quadmesh
