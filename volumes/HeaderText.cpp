/*
 * Breaks a volume header's bytes into lines and words, and turns words into numbers. HeaderLines
 * walks the lines and keeps the offset just past the last one read, which is where binary data may
 * start. Trimmed, Words and the Parse functions then take each line apart, and Quoted makes header
 * text fit to put into an error message.
 */
#include "volumes/HeaderText.h"

#include <charconv>
#include <cmath>

namespace quadmesh::volumes {

// Takes the text up to the next '\n' or the end, drops one trailing '\r', then moves past the
// newline: "a\r\nb" gives "a" with offset 3, then "b" with offset 4, then false.
bool HeaderLines::Next(std::string_view& line) {
  if (offset_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', offset_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  line = text_.substr(offset_, stop - offset_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  offset_ = end == std::string_view::npos ? text_.size() : end + 1;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // find_first_of gives npos for the last word, so min clamps the end to the text's size.
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // from_chars takes no leading '+', so one is dropped first. The parse must consume the whole
  // text, so "12x", "+" and "" give none, as does a value outside int64.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::vector<double>> ParseNumbers(std::string_view text, std::size_t count) {
  const std::vector<std::string_view> words = Words(text);
  if (words.size() != count) return std::nullopt;
  std::vector<double> numbers;
  for (const std::string_view word : words) {
    const std::optional<double> number = ParseNumber(word);
    // ParseNumber lets "nan" and "inf" through; here they make the whole line fail.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kMaxShown = 40;
  std::string shown = "\"";
  // Only bytes below 0x20 and DEL become '?'; bytes from 0x80 up pass unchanged.
  for (const char c : text.substr(0, kMaxShown))
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (text.size() > kMaxShown) shown += "...";
  return shown + "\"";
}

}  // namespace quadmesh::volumes
