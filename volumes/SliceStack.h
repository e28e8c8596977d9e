#pragma once

#include <optional>
#include <string>
#include <vector>

#include "volumes/Volume.h"

namespace quadmesh::volumes {

// The picture files of `folder` (by the extensions the picture readers know),
// sorted by the last number in their names; VolumeError when a name has no
// number or two names have the same one.
std::vector<std::string> SliceFilesOfFolder(const std::string& folder);

// The printf conversion of a slice pattern ("slices/%04d.png": the %d with an
// optional 0 flag and width), or none when the path has none.
struct SlicePattern {
  std::string before, after;
  int width = 0;
  bool zero_padded = false;
  std::string Name(std::int64_t number) const;
};
std::optional<SlicePattern> ParseSlicePattern(const std::string& path);

// The files the pattern names, from 0 (or 1 when 0 does not exist) up to the
// first number that does not exist; VolumeError when neither 0 nor 1 does.
std::vector<std::string> SliceFilesOfPattern(const std::string& path, const SlicePattern& pattern);

// The slices read as pictures (black void, colours as RGB), slice k of the
// list at z = k, into one copy; VolumeError naming the first slice that
// cannot be read or is not of the first one's size.
Volume LoadSlices(const std::vector<std::string>& files, const std::string& shown_name,
                  const VolumeOptions& options);

}  // namespace quadmesh::volumes
