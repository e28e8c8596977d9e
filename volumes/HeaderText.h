#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quadmesh::volumes {

// The lines of a text header, each without its "\n" or "\r\n", with the
// offset just past it: where binary data starts after the header's last line.
class HeaderLines {
 public:
  HeaderLines(std::span<const std::uint8_t> bytes, std::size_t start = 0)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), offset_(start) {}

  // False at the end of the bytes. A last line without its newline is a line.
  bool Next(std::string_view& line);
  std::size_t Offset() const { return offset_; }

 private:
  std::string_view text_;
  std::size_t offset_;
};

std::string_view Trimmed(std::string_view text);

// The text split at spaces and tabs, empty words dropped.
std::vector<std::string_view> Words(std::string_view text);

// The whole of `text` as a decimal integer, or none.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// The whole of `text` as a number ("1.5", "-2e-3", "nan"), or none.
std::optional<double> ParseNumber(std::string_view text);

// Exactly `count` finite numbers separated by spaces, or none.
std::optional<std::vector<double>> ParseNumbers(std::string_view text, std::size_t count);

// Lower case ASCII.
std::string Lowered(std::string_view text);

// A header's text in a message: at most 40 characters, control characters
// shown as '?', so damaged bytes cannot garble the message.
std::string Quoted(std::string_view text);

}  // namespace quadmesh::volumes
