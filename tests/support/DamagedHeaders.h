#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pictures/BmpReader.h"
#include "tests/support/BmpFixtures.h"

namespace test_support {

// A BMP file with a field of its headers damaged, and the error reading it must give.
struct DamagedHeader {
  std::string name;
  std::string fixture;  // the undamaged file, one of BmpFixtures()
  std::function<void(ByteVector&)> damage;
  quadmesh::pictures::DecodeError expected;
  // What the command prints on a second line: the decoding library's words
  // about an embedded PNG or JPEG picture, or that the file is no picture the
  // program reads.
  std::string detail = {};

  ByteVector File() const;
};

// Headers that lie: unknown sizes, depths and compressions, sizes that do not
// fit the file, pixel data where the headers are or past the end.
const std::vector<DamagedHeader>& DamagedHeaders();

}  // namespace test_support
