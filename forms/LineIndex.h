#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace forms {

// Where the lines of a text start, learnt as the text is appended: the number of
// line breaks (LF) and the start of every kStep-th line. Any line is then found
// from the sample before it with at most kStep - 1 searches, so a text box can
// jump anywhere in a text of gigabytes without scanning it.
class LineIndex {
 public:
  static constexpr std::int64_t kStep = 256;

  void Clear();

  // `text` follows the bytes seen so far.
  void Append(std::string_view text);

  std::int64_t LineBreaks() const { return line_breaks_; }
  std::uint64_t Bytes() const { return bytes_; }

  // The start of line i (0-based) in `text`, the whole text this index was
  // built from; text.size() for a line past the last break. Safe on a text
  // that changed since (another program rewrote a mapped file): it never reads
  // outside `text`.
  std::size_t LineStart(std::string_view text, std::int64_t i) const;

 private:
  std::int64_t line_breaks_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<std::uint64_t> samples_{0};  // samples_[s]: start of line s * kStep
};

}  // namespace forms
