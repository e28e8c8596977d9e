/*
 * Turns caret keys, clicks and double-clicks into caret and anchor places over a TStrings, reading
 * only the lines a move lands on. Move and MoveTo first work out a target (Moved, Clamped), then
 * Place sets the caret and, unless extending, puts the anchor on it too. wanted_column_ is state
 * shared between calls: direct placements and every move that is not vertical reset it to the
 * caret's column, while Up, Down and the page moves only read it. Columns are bytes, and an empty
 * text is treated as one empty line.
 */
#include "forms/TextCursor.h"

#include <string_view>

namespace forms {
namespace {

// The bytes that separate words; every other byte, punctuation included, belongs to a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Vertical moves leave wanted_column_ alone, so the caret can get back to its column after passing
// shorter lines.
bool IsVertical(CaretMove move) {
  return move == CaretMove::kUp || move == CaretMove::kDown || move == CaretMove::kPageUp ||
         move == CaretMove::kPageDown;
}

}  // namespace

void TextCursor::Move(CaretMove move, bool extend, std::int64_t page_lines) {
  // A page of zero or fewer lines is taken as one, so PageUp and PageDown move at least a line
  // when the text allows.
  const TextPosition target = Moved(move, std::max<std::int64_t>(1, page_lines));
  Place(target, extend);
  if (!IsVertical(move)) wanted_column_ = caret_.column;
}

void TextCursor::MoveTo(TextPosition place, bool extend) {
  // A click may lie below the last line or past a line's end; clamping puts the caret on a real
  // place first.
  Place(Clamped(place), extend);
  wanted_column_ = caret_.column;
}

void TextCursor::SelectAll() {
  // Anchor at {0, 0} and caret at the last place of the last line, so the whole text is selected.
  anchor_ = {};
  caret_ = {LastLine(), LineLength(LastLine())};
  wanted_column_ = caret_.column;
}

void TextCursor::SelectWordAt(TextPosition place) {
  place = Clamped(place);
  const std::int64_t length = LineLength(place.line);
  // An empty line has no character to take a word from, so the caret just goes there with nothing
  // selected.
  if (length == 0) return MoveTo(place, false);
  const std::string_view line = lines_.Line(place.line);
  // A click past a line's end takes the word before it.
  const auto at = static_cast<std::size_t>(std::min(place.column, length - 1));
  // The class of the byte under the place, blank or not, decides the run: in "ab  cd" a click at
  // column 3 finds a blank and selects columns 2 to 4.
  const bool blank = IsBlank(line[at]);
  std::size_t start = at;
  std::size_t end = at + 1;
  while (start > 0 && IsBlank(line[start - 1]) == blank) --start;
  while (end < line.size() && IsBlank(line[end]) == blank) ++end;
  anchor_ = {place.line, static_cast<std::int64_t>(start)};
  caret_ = {place.line, static_cast<std::int64_t>(end)};
  wanted_column_ = caret_.column;
}

// The old wanted column may point past every line of the new text, so it is reset along with the
// clamped caret.
void TextCursor::ClampToText() {
  anchor_ = Clamped(anchor_);
  caret_ = Clamped(caret_);
  wanted_column_ = caret_.column;
}

std::int64_t TextCursor::LastLine() const { return std::max<std::int64_t>(0, lines_.Count() - 1); }

// A text with no lines still has one place: the start of an empty line.
std::int64_t TextCursor::LineLength(std::int64_t line) const {
  if (line >= lines_.Count()) return 0;
  return static_cast<std::int64_t>(lines_.Line(line).size());
}

TextPosition TextCursor::Clamped(TextPosition place) const {
  // Line first, then the column within that line: {9, 50} on a three-line text whose last line has
  // 4 bytes becomes {2, 4}.
  const std::int64_t line = std::clamp<std::int64_t>(place.line, 0, LastLine());
  return {line, std::clamp<std::int64_t>(place.column, 0, LineLength(line))};
}

void TextCursor::Place(TextPosition caret, bool extend) {
  caret_ = caret;
  if (!extend) anchor_ = caret;
}

TextPosition TextCursor::Moved(CaretMove move, std::int64_t page_lines) const {
  switch (move) {
    case CaretMove::kLeft:
      // At a line's start Left wraps to the end of the line above; at the text's very start the
      // caret stays.
      if (caret_.column > 0) return {caret_.line, caret_.column - 1};
      if (caret_.line > 0) return {caret_.line - 1, LineLength(caret_.line - 1)};
      return caret_;
    case CaretMove::kRight:
      // At a line's end Right wraps to the start of the next line; at the text's end the caret
      // stays.
      if (caret_.column < LineLength(caret_.line)) return {caret_.line, caret_.column + 1};
      if (caret_.line < LastLine()) return {caret_.line + 1, 0};
      return caret_;
    case CaretMove::kUp:
      return Vertically(-1);
    case CaretMove::kDown:
      return Vertically(1);
    case CaretMove::kPageUp:
      return Vertically(-page_lines);
    case CaretMove::kPageDown:
      return Vertically(page_lines);
    case CaretMove::kLineStart:
      return {caret_.line, 0};
    case CaretMove::kLineEnd:
      return {caret_.line, LineLength(caret_.line)};
    case CaretMove::kTextStart:
      return {};
    case CaretMove::kTextEnd:
      return {LastLine(), LineLength(LastLine())};
    case CaretMove::kWordLeft:
      return WordLeft();
    case CaretMove::kWordRight:
      return WordRight();
  }
  // Reached only for a value outside the listed enumerators: the caret stays where it is.
  return caret_;
}

TextPosition TextCursor::Vertically(std::int64_t lines) const {
  // The line is clamped, so a long page stops on the first or last line; with wanted column 10 a
  // 4-byte line gets column 4 and a following 20-byte line gets 10 again.
  const std::int64_t line = std::clamp<std::int64_t>(caret_.line + lines, 0, LastLine());
  return {line, std::min(wanted_column_, LineLength(line))};
}

// To the start of the word before the caret; from a line's start, to the end of
// the line above.
TextPosition TextCursor::WordLeft() const {
  if (caret_.column == 0) return caret_.line > 0 ? Moved(CaretMove::kLeft, 1) : caret_;
  const std::string_view line = lines_.Line(caret_.line);
  // Skips the blanks before the caret, then the word before them: in "foo  bar" from column 5 the
  // first loop stops at 3, the second at 0.
  auto column = static_cast<std::size_t>(caret_.column);
  while (column > 0 && IsBlank(line[column - 1])) --column;
  while (column > 0 && !IsBlank(line[column - 1])) --column;
  return {caret_.line, static_cast<std::int64_t>(column)};
}

// To the start of the next word, or the line's end when no word follows on the
// line; from a line's end, to the start of the line below.
TextPosition TextCursor::WordRight() const {
  if (caret_.column == LineLength(caret_.line)) return Moved(CaretMove::kRight, 1);
  const std::string_view line = lines_.Line(caret_.line);
  // Skips the rest of the current word, then the blanks after it; starting inside blanks, the
  // first loop does nothing.
  auto column = static_cast<std::size_t>(caret_.column);
  while (column < line.size() && !IsBlank(line[column])) ++column;
  while (column < line.size() && IsBlank(line[column])) ++column;
  return {caret_.line, static_cast<std::int64_t>(column)};
}

}  // namespace forms
