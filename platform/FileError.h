#pragma once

#include <stdexcept>
#include <string>

namespace quadmesh {

// A file operation that failed: which file, and the system's reason (an errno
// value, or 0 with a reason in words). what() is the reason in words.
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int error);
  FileError(std::string path, const std::string& reason);

  const std::string& Path() const { return path_; }
  int Error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

}  // namespace quadmesh
