#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LargeBufferAllocator.h"

namespace forms {

// The lines of a text box, kept as one text in which every line ends in CR LF.
// Appending a line is one append to that text (no allocation per line), and the
// line count is kept up to date as the text changes, so neither costs a scan.
// A line break is LF; a CR right before it belongs to the break.
class TStrings {
 public:
  void Clear();

  // The line's text followed by CR LF at the end of the text. If the text ends in
  // an unfinished line, that line is ended first.
  void Add(std::string_view line);

  // Raw text at the end, line breaks only where `text` has them.
  void AppendText(std::string_view text);

  // The number of lines; an empty last line after the final line break is not counted.
  std::int64_t Count() const;

  std::string_view Text() const { return text_; }
  void SetText(std::string_view text);

  // Line i (0-based) without its line break; i must be below Count().
  std::string_view Line(std::int64_t i) const;
  void SetLine(std::int64_t i, std::string_view line);

  // Writes the text byte for byte; an earlier file survives any failure.
  void SaveToFile(const std::string& path) const;

  void Reserve(std::size_t bytes) { text_.reserve(bytes); }

  // Changes with every modification, so a view redraws only when something changed.
  std::uint64_t Generation() const { return generation_; }

 private:
  std::size_t LineStart(std::int64_t i) const;
  void Changed(bool appended_only);

  std::basic_string<char, std::char_traits<char>, quadmesh::LargeBufferAllocator<char>> text_;
  std::int64_t line_breaks_ = 0;
  std::uint64_t generation_ = 0;

  // Every kLineStep-th line's start, filled lazily as far as lookups have needed.
  static constexpr std::int64_t kLineStep = 256;
  mutable std::vector<std::size_t> sampled_starts_;
};

}  // namespace forms
