#pragma once

#include <cstdint>
#include <string>

#include "forms/TStrings.h"
#include "forms/TextCursor.h"

namespace forms {

// The largest selection copied to the clipboard, in bytes as stored in the text.
// Every copied byte is fresh memory twice over (our text, then the toolkit's in
// two bytes a character), and the X server hands it on in small pieces: on this
// machine 16 MiB takes 0.2 s to copy and about 1 s to paste elsewhere, 64 MiB
// 1.1 to 1.5 s and 3 s (bench/memo_bench.cpp). A larger selection is refused
// with a message instead of freezing the window.
constexpr std::uint64_t kMaxClipboardBytes = std::uint64_t{16} << 20;

// A byte's offset in lines.Text() for a place in the text; the place must be in it.
std::uint64_t TextOffset(const TStrings& lines, TextPosition place);

// The bytes from `start` to `end` as stored, line breaks included. Known from the
// two lines alone, so asking costs the same for a line as for the whole text.
std::uint64_t StoredSize(const TStrings& lines, TextPosition start, TextPosition end);

// What copying a selection gives: its text with the lines joined by "\n" (the
// line break of X11 programs; a CR before a line break is part of the break and
// left out), or, over `limit` bytes as stored, only its size.
struct SelectionCopy {
  bool too_large = false;
  std::uint64_t stored_size = 0;
  std::string text;
};

SelectionCopy CopySelection(const TStrings& lines, TextPosition start, TextPosition end,
                            std::uint64_t limit = kMaxClipboardBytes);

}  // namespace forms
