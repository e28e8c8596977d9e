#include "forms/SelectionCopy.h"

#include <cassert>
#include <string_view>

namespace forms {

std::uint64_t TextOffset(const TStrings& lines, TextPosition place) {
  if (lines.Count() == 0) return 0;
  // A line is a view into the whole text, so its place there is known at once.
  const std::string_view text = lines.Text();
  const std::string_view line = lines.Line(place.line);
  assert(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
  assert(place.column >= 0 && static_cast<std::size_t>(place.column) <= line.size());
  return static_cast<std::uint64_t>(line.data() - text.data()) +
         static_cast<std::uint64_t>(place.column);
}

std::uint64_t StoredSize(const TStrings& lines, TextPosition start, TextPosition end) {
  assert(start <= end);
  return TextOffset(lines, end) - TextOffset(lines, start);
}

// The span ends inside a line, so every line break in it is whole: each line
// goes out without the CR of its break, followed by an LF.
void VisitSelectedText(const TStrings& lines, TextPosition start, TextPosition end,
                       const TextPieces& piece) {
  std::string_view rest =
      lines.Text().substr(TextOffset(lines, start), StoredSize(lines, start, end));
  for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
    const bool cr = lf > 0 && rest[lf - 1] == '\r';
    piece(rest.substr(0, cr ? lf - 1 : lf));
    piece("\n");
    rest.remove_prefix(lf + 1);
  }
  piece(rest);
}

std::string SelectedText(const TStrings& lines, TextPosition start, TextPosition end) {
  std::string text;
  text.reserve(StoredSize(lines, start, end));
  VisitSelectedText(lines, start, end, [&](std::string_view piece) { text.append(piece); });
  return text;
}

CopyResult CopySelection(const TStrings& lines, TextPosition start, TextPosition end,
                         const TextPieces& piece, std::uint64_t limit) {
  if (StoredSize(lines, start, end) > limit) return CopyResult::kTooLarge;
  VisitSelectedText(lines, start, end, piece);
  return CopyResult::kCopied;
}

}  // namespace forms
