#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "writers/ByteSink.h"

namespace quadmesh::writers {

// Base64 (RFC 4648, no line breaks) written to an output as the bytes arrive,
// for a .vtu's inline binary DataArrays. Pieces need not come in multiples of
// three bytes: up to two wait for the next piece or for Finish(), which pads.
class Base64Writer {
 public:
  explicit Base64Writer(ByteSink& output) : output_(output) {}

  void Write(std::string_view bytes);
  // Writes what waits, padded with '=': the next Write starts a new encoding.
  void Finish();

 private:
  void EncodeWhole(const unsigned char* bytes, std::size_t triplets);

  ByteSink& output_;
  unsigned char waiting_[2] = {};
  std::size_t waiting_size_ = 0;
  std::string text_;
};

}  // namespace quadmesh::writers
