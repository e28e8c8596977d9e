#include "platform/SpoolFolder.h"

#include <sys/stat.h>

#include <cstdlib>

namespace quadmesh {

std::string SpoolFolderFor(const std::string& output) {
  struct stat info {};
  const bool plain = output != "-" && (::stat(output.c_str(), &info) != 0 || S_ISREG(info.st_mode));
  if (plain) {
    const auto slash = output.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : output.substr(0, slash);
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace quadmesh
