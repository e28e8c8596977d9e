#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>

#include "forms/TStrings.h"

namespace forms {

// A place in a text box: a line and a column, the column counted in bytes of the
// line (the text is Latin-1, one byte a character). Column 0 is before the first
// character; a line of n bytes has places 0 to n, its line break is not one.
struct TextPosition {
  std::int64_t line = 0;
  std::int64_t column = 0;
  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// What the caret keys do: arrows, Home/End, Ctrl+Home/Ctrl+End, PageUp/PageDown
// and Ctrl+Left/Ctrl+Right.
enum class CaretMove {
  kLeft,
  kRight,
  kUp,
  kDown,
  kLineStart,
  kLineEnd,
  kTextStart,
  kTextEnd,
  kPageUp,
  kPageDown,
  kWordLeft,
  kWordRight,
};

// The caret and the selection of a text box, kept apart from any toolkit so that
// keys and clicks can be tried without a window. The selection runs from the
// anchor (where it was started) to the caret. Every operation reads only the
// lines it lands on, so it costs the same on a text of any size.
class TextCursor {
 public:
  explicit TextCursor(const TStrings& lines) : lines_(lines) {}

  TextPosition Caret() const { return caret_; }
  TextPosition Anchor() const { return anchor_; }
  TextPosition SelectionStart() const { return std::min(anchor_, caret_); }
  TextPosition SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }

  // Moves the caret. With `extend` (Shift held) the anchor stays, so the selection
  // grows or shrinks; without it the selection is dropped. A page is `page_lines`.
  void Move(CaretMove move, bool extend, std::int64_t page_lines = 1);

  // Puts the caret at a place (a click or a drag), brought into the text first.
  void MoveTo(TextPosition place, bool extend);

  void SelectAll();

  // Selects the word at a place (a double-click): the run of blanks or of other
  // characters there. Words are separated by blanks only, so a number such as
  // -1.5e+03 or a name such as CELL_TYPES is taken whole.
  void SelectWordAt(TextPosition place);

  // Brings caret and anchor back into the text after it changed under them.
  void ClampToText();

 private:
  std::int64_t LastLine() const;
  std::int64_t LineLength(std::int64_t line) const;
  TextPosition Clamped(TextPosition place) const;
  TextPosition Moved(CaretMove move, std::int64_t page_lines) const;
  TextPosition Vertically(std::int64_t lines) const;
  TextPosition WordLeft() const;
  TextPosition WordRight() const;
  void Place(TextPosition caret, bool extend);

  const TStrings& lines_;
  TextPosition anchor_;
  TextPosition caret_;
  // The column that Up and Down aim for: the caret's column before a run of
  // vertical moves, so passing a short line does not pull the caret left for good.
  std::int64_t wanted_column_ = 0;
};

}  // namespace forms
