#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "writers/BlockCompressor.h"
#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// One binary DataArray of a .vtu, filled value by value while the scan runs.
// Its bytes wait in a spool file until the array's turn comes: inline, inside
// its element as base64 text (what every VTK reader reads), or in the appended
// data after the XML header, which needs every array's size first. The encoded
// bytes are VTK's binary header, UInt64 words, then the data. Compressed, the data is cut into
// blocks of kBlockSize bytes, compressed apart, and the header is
//   [number of blocks, block size, size of a shorter last block or 0,
//    compressed size of each block]
// as vtkXMLDataParser reads it; uncompressed it is the data's byte count.
class AppendedArray {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 18;

  // `type` and `components` as the DataArray element gives them ("Float32", 3).
  // No compressor: the data is stored as it is.
  AppendedArray(std::string name, std::string type, int components, const SpoolPlace& spools,
                BlockCompressor* compressor,
                BlockCompressor::Content content = BlockCompressor::Content::kGeneral);

  template <typename T>
  void Put(T value) {
    Append(&value, sizeof value);
  }
  // Every block but the last is exactly kBlockSize bytes, so a value may run
  // on into the next block.
  void Append(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (block_.size() + size >= kBlockSize) {
      const std::size_t room = kBlockSize - block_.size();
      block_.append(bytes, room);
      bytes += room;
      size -= room;
      EndBlock();
    }
    block_.append(bytes, size);
  }

  // The last block goes out; the array is complete once the compressor has drained.
  void Close();
  // The DataArray element that points at offset `offset` of the appended data.
  std::string Element(std::uint64_t offset) const;
  std::uint64_t EncodedSize() const;
  void WriteEncoded(ByteSink& output);

  // The whole DataArray element, its bytes inside as base64 the way
  // vtkXMLDataParser decodes them: compressed, the header and the blocks are
  // two encodings one after the other; uncompressed, header and data are one.
  void WriteInlineElement(ByteSink& output);

 private:
  void EndBlock();
  void Stored(std::string_view compressed);
  std::string Header() const;
  std::string StartOfElement() const;

  std::string name_;
  std::string type_;
  int components_;
  BlockCompressor* compressor_;
  BlockCompressor::Content content_;
  BlockCompressor::Delivery deliver_;
  SpoolFile data_;
  std::string block_;
  std::uint64_t raw_size_ = 0;
  std::vector<std::uint64_t> block_sizes_;  // compressed, in order
};

}  // namespace quadmesh::writers
