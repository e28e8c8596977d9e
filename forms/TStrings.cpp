#include "forms/TStrings.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "forms/FileSave.h"

namespace forms {
namespace {

std::int64_t CountLineBreaks(std::string_view text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void TStrings::Clear() {
  text_.clear();
  line_breaks_ = 0;
  Changed(false);
}

void TStrings::Add(std::string_view line) {
  if (!text_.empty() && text_.back() != '\n') {
    text_ += "\r\n";
    ++line_breaks_;
  }
  text_.append(line);
  text_ += "\r\n";
  line_breaks_ += 1 + CountLineBreaks(line);
  Changed(true);
}

void TStrings::AppendText(std::string_view text) {
  text_.append(text);
  line_breaks_ += CountLineBreaks(text);
  Changed(true);
}

std::int64_t TStrings::Count() const {
  const bool unfinished_last = !text_.empty() && text_.back() != '\n';
  return line_breaks_ + (unfinished_last ? 1 : 0);
}

void TStrings::SetText(std::string_view text) {
  text_.assign(text);
  line_breaks_ = CountLineBreaks(text_);
  Changed(false);
}

std::string_view TStrings::Line(std::int64_t i) const {
  assert(i >= 0 && i < Count());
  const std::size_t start = LineStart(i);
  const std::size_t newline = text_.find('\n', start);
  std::size_t end = newline == std::string::npos ? text_.size() : newline;
  if (end > start && text_[end - 1] == '\r' && newline != std::string::npos) --end;
  return std::string_view(text_).substr(start, end - start);
}

void TStrings::SetLine(std::int64_t i, std::string_view line) {
  const std::size_t start = LineStart(i);
  const std::size_t length = Line(i).size();
  text_.replace(start, length, line);
  line_breaks_ += CountLineBreaks(line);
  Changed(false);
}

void TStrings::SaveToFile(const std::string& path) const { SaveFileAtomically(path, text_); }

std::size_t TStrings::LineStart(std::int64_t i) const {
  // Extend the samples until the one at or before line i is known; appends keep
  // them valid, so a view scrolling through a growing text scans each byte once.
  const auto sample = static_cast<std::size_t>(i / kLineStep);
  if (sampled_starts_.empty()) sampled_starts_.push_back(0);
  while (sampled_starts_.size() <= sample) {
    std::size_t pos = sampled_starts_.back();
    for (std::int64_t n = 0; n < kLineStep; ++n) {
      const void* hit = std::memchr(text_.data() + pos, '\n', text_.size() - pos);
      if (hit == nullptr) return text_.size();  // beyond the last line
      pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) + 1;
    }
    sampled_starts_.push_back(pos);
  }
  std::size_t pos = sampled_starts_[sample];
  for (std::int64_t line = static_cast<std::int64_t>(sample) * kLineStep; line < i; ++line) {
    pos = text_.find('\n', pos);
    if (pos == std::string::npos) return text_.size();
    ++pos;
  }
  return pos;
}

void TStrings::Changed(bool appended_only) {
  ++generation_;
  if (!appended_only) sampled_starts_.clear();
}

}  // namespace forms
