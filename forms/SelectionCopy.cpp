#include "forms/SelectionCopy.h"

#include <cassert>
#include <string_view>

namespace forms {

std::uint64_t TextOffset(const TStrings& lines, TextPosition place) {
  if (lines.Count() == 0) return 0;
  const std::string_view line = lines.Line(place.line);
  assert(place.column >= 0 && static_cast<std::size_t>(place.column) <= line.size());
  return static_cast<std::uint64_t>(line.data() - lines.Text().data()) +
         static_cast<std::uint64_t>(place.column);
}

std::uint64_t StoredSize(const TStrings& lines, TextPosition start, TextPosition end) {
  assert(start <= end);
  return TextOffset(lines, end) - TextOffset(lines, start);
}

SelectionCopy CopySelection(const TStrings& lines, TextPosition start, TextPosition end,
                            std::uint64_t limit) {
  SelectionCopy copy;
  copy.stored_size = StoredSize(lines, start, end);
  if (copy.stored_size > limit) {
    copy.too_large = true;
    return copy;
  }
  // The span ends inside a line, so every line break in it is whole: each line
  // goes in without the CR of its break, followed by an LF.
  std::string_view rest = lines.Text().substr(TextOffset(lines, start), copy.stored_size);
  copy.text.reserve(rest.size());
  for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
    const bool cr = lf > 0 && rest[lf - 1] == '\r';
    copy.text.append(rest.substr(0, cr ? lf - 1 : lf));
    copy.text += '\n';
    rest.remove_prefix(lf + 1);
  }
  copy.text.append(rest);
  return copy;
}

}  // namespace forms
