#include "platform/FileError.h"

#include <cstring>

namespace quadmesh {

namespace {

std::string Reason(int error, const std::string& doing) {
  std::string reason = std::strerror(error);
  if (!doing.empty()) reason += " (" + doing + ")";
  return reason;
}

}  // namespace

FileError::FileError(std::string path, int error, const std::string& doing)
    : std::runtime_error(Reason(error, doing)), path_(std::move(path)), error_(error) {}

}  // namespace quadmesh
