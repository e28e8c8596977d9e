#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "forms/IndexedText.h"
#include "forms/LineIndex.h"
#include "platform/LargeBufferAllocator.h"

namespace forms {

// The lines of a text box, kept as one text in which every line ends in CR LF.
// Appending a line is one append to that text (no allocation per line), and a
// line index is kept up to date as the text grows, so neither the count nor any
// line costs a scan. A line break is LF; a CR right before it belongs to the break.
//
// The lines may also be a part of a text kept elsewhere (ShowText): a file of
// gigabytes is then shown without a copy; a change copies it first.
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

  std::string_view Text() const;
  void SetText(std::string_view text);

  // Line i (0-based) without its line break; i must be below Count().
  std::string_view Line(std::int64_t i) const;
  void SetLine(std::int64_t i, std::string_view line);

  // Writes the text byte for byte; an earlier file survives any failure.
  void SaveToFile(const std::string& path) const;

  void Reserve(std::size_t bytes) { text_.reserve(bytes); }

  // The lines become lines [first, first + count) of `text`, which must have
  // that many; nothing is copied.
  void ShowText(std::shared_ptr<const IndexedText> text, std::int64_t first, std::int64_t count);

  // Changes with every modification, so a view redraws only when something changed.
  std::uint64_t Generation() const { return generation_; }

 private:
  void MakeOwn();  // a shown text becomes a copy of our own, ready for a change
  void Reindex();
  void Changed();

  std::basic_string<char, std::char_traits<char>, quadmesh::LargeBufferAllocator<char>> text_;
  LineIndex index_;
  std::uint64_t generation_ = 0;

  // A shown text: its lines [shown_first_, shown_first_ + shown_count_), which
  // are its bytes [shown_begin_, shown_end_).
  std::shared_ptr<const IndexedText> shown_;
  std::int64_t shown_first_ = 0;
  std::int64_t shown_count_ = 0;
  std::size_t shown_begin_ = 0;
  std::size_t shown_end_ = 0;
};

}  // namespace forms
