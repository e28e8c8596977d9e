#include "platform/FileError.h"

#include <cstring>

namespace quadmesh {

FileError::FileError(std::string path, int error)
    : std::runtime_error(std::strerror(error)), path_(std::move(path)), error_(error) {}

}  // namespace quadmesh
