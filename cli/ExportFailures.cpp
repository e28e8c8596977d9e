/*
 * Reports an export failure through the application's error report and tells whether the mesh goes
 * to standard output.
 */
#include "cli/ExportFailures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "forms/Application.h"

namespace quadmesh {

int Fail(const std::exception& error) {
  forms::Application->ShowException(error);
  if (const auto* form_error = dynamic_cast<const pictures::EFormError*>(&error);
      form_error != nullptr && !form_error->Detail().empty())
    std::fprintf(stderr, "%s\n", form_error->Detail().c_str());
  return kFailed;
}

bool MeshGoesToStdout(const std::string& output) {
  if (output == "-") return true;
  struct stat out {
  }, named{};
  // Same device and inode as stdout's open file; a path that does not exist yet never counts as
  // stdout.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(output.c_str(), &named) == 0 &&
         out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

}  // namespace quadmesh
