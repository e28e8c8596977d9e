/*
 * Gathers an array's bytes into fixed blocks, each stored in the spool file either as it is or,
 * with a compressor, through the delivery callback once compressed, in submission order. Stored
 * records each compressed size in that order, and Header builds VTK's binary header from those
 * sizes and the raw byte count. The header, EncodedSize and both writers are only complete after
 * Close and after the compressor has drained.
 */
#include "writers/AppendedArray.h"

#include <bit>

#include "writers/Base64Writer.h"

namespace quadmesh::writers {

static_assert(std::endian::native == std::endian::little,
              "the .vtu writer declares byte_order=\"LittleEndian\" and stores native values");

AppendedArray::AppendedArray(std::string name, std::string type, int components,
                             const SpoolPlace& spools, BlockCompressor* compressor,
                             BlockCompressor::Content content)
    : name_(std::move(name)),
      type_(std::move(type)),
      components_(components),
      compressor_(compressor),
      content_(content),
      deliver_([this](std::string_view compressed) { Stored(compressed); }),
      data_(spools) {
  // Reserved up front so that Append fills a block without growing the string.
  block_.reserve(kBlockSize);
}

void AppendedArray::EndBlock() {
  // An empty block is never stored, so a compressed header never lists a zero-sized block.
  if (block_.empty()) return;
  raw_size_ += block_.size();
  if (compressor_ == nullptr) {
    data_.Write(block_);
    block_.clear();
    return;
  }
  compressor_->Submit(block_, &deliver_, content_);
  // Submit swapped in the job's previous buffer and cleared it, so the capacity is set again here.
  block_.reserve(kBlockSize);
}

void AppendedArray::Stored(std::string_view compressed) {
  data_.Write(compressed);
  block_sizes_.push_back(compressed.size());
}

void AppendedArray::Close() { EndBlock(); }

std::string AppendedArray::Header() const {
  std::vector<std::uint64_t> words;
  if (compressor_ == nullptr) {
    words = {raw_size_};
  } else {
    // Example: 600000 raw bytes give 3 blocks of 262144 and a last of 75712; an exact multiple
    // gives 0.
    words = {block_sizes_.size(), kBlockSize, raw_size_ % kBlockSize};
    words.insert(words.end(), block_sizes_.begin(), block_sizes_.end());
  }
  return std::string(reinterpret_cast<const char*>(words.data()), words.size() * sizeof words[0]);
}

std::uint64_t AppendedArray::EncodedSize() const { return Header().size() + data_.Size(); }

void AppendedArray::WriteEncoded(ByteSink& output) {
  output.Write(Header());
  data_.CopyTo(output);
}

std::string AppendedArray::StartOfElement() const {
  std::string element = "<DataArray type=\"" + type_ + "\" Name=\"" + name_ + "\"";
  if (components_ != 1) element += " NumberOfComponents=\"" + std::to_string(components_) + "\"";
  return element;
}

std::string AppendedArray::Element(std::uint64_t offset) const {
  return StartOfElement() + " format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>";
}

void AppendedArray::WriteInlineElement(ByteSink& output) {
  output.Write(StartOfElement() + " format=\"binary\">");
  Base64Writer text(output);
  text.Write(Header());
  // Compressed, the header ends its own base64 encoding so the blocks start a new one.
  if (compressor_ != nullptr) text.Finish();
  data_.ReadBack([&text](std::string_view chunk) { text.Write(chunk); });
  text.Finish();
  output.Write("</DataArray>");
}

}  // namespace quadmesh::writers
