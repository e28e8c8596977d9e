#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace quadmesh::writers {

// One short text line built on the stack: numbers in decimal through
// std::to_chars (no locale, no streams, no allocation).
class LineText {
 public:
  LineText& operator<<(std::string_view text) {
    size_ += text.copy(buffer_ + size_, sizeof buffer_ - size_);
    return *this;
  }
  LineText& operator<<(std::int64_t number) {
    const auto result = std::to_chars(buffer_ + size_, buffer_ + sizeof buffer_, number);
    size_ = static_cast<std::size_t>(result.ptr - buffer_);
    return *this;
  }
  std::string_view View() const { return {buffer_, size_}; }

 private:
  char buffer_[128];
  std::size_t size_ = 0;
};

}  // namespace quadmesh::writers
