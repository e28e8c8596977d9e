#pragma once

#include <stdexcept>
#include <string>

namespace quadmesh {

// A file operation that failed: which file, and the system's reason (an errno
// value). what() is the reason in words, followed, where the failure was not on
// the file itself, by what was being done in parentheses: "No space left on
// device (writing a temporary file in /tmp)".
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int error, const std::string& doing = {});

  const std::string& Path() const { return path_; }
  int Error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

}  // namespace quadmesh
