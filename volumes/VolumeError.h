#pragma once

#include <stdexcept>
#include <string>

namespace quadmesh::volumes {

// A volume file that cannot be read: what() names the file and says why
// ("scan.nrrd: the data holds 1200 bytes, the header's 64 x 64 x 32 uint16
// voxels need 262144").
class VolumeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quadmesh::volumes
