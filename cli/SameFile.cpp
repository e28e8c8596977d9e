#include "cli/SameFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace quadmesh {
namespace {

// What a name stands for now: a plain file's device and inode, or, for a file
// not there yet, the path it will have. Devices, FIFOs and sockets are streams,
// read or written, never replaced: they stand for nothing here.
struct Identity {
  std::string name;  // as messages show it: quoted, or the stream "-" stands for
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path future_path;
};

// An input that is not there is no file to lose; an output may be new.
std::optional<Identity> IdentityOf(const std::string& name, int dash_descriptor, bool may_be_new) {
  const char* dash_name = dash_descriptor == STDIN_FILENO ? "standard input" : "standard output";
  Identity identity{name == "-" ? dash_name : "'" + name + "'", false, 0, 0, {}};
  struct stat info {};
  const int status = name == "-" ? ::fstat(dash_descriptor, &info) : ::stat(name.c_str(), &info);
  if (status == 0) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  if (!may_be_new || name == "-") return std::nullopt;
  std::error_code error;
  identity.future_path = std::filesystem::weakly_canonical(name, error);
  if (error) return std::nullopt;
  return identity;
}

bool Same(const Identity& a, const Identity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.future_path == b.future_path;
}

}  // namespace

std::optional<std::string> SameFileConflict(const ExportArguments& arguments) {
  std::vector<Identity> files;
  for (auto identity :
       {IdentityOf(arguments.input, STDIN_FILENO, false),
        IdentityOf(arguments.output, STDOUT_FILENO, true),
        arguments.preview ? IdentityOf(*arguments.preview, STDOUT_FILENO, true)
                          : std::optional<Identity>(),
        arguments.quality_csv ? IdentityOf(*arguments.quality_csv, STDOUT_FILENO, true)
                              : std::optional<Identity>()}) {
    if (!identity) continue;
    for (const Identity& earlier : files)
      if (Same(earlier, *identity))
        return earlier.name + " and " + identity->name + " are the same file";
    files.push_back(*identity);
  }
  return std::nullopt;
}

}  // namespace quadmesh
