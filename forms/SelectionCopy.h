#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "forms/TStrings.h"
#include "forms/TextCursor.h"

namespace forms {

// The largest selection copied to the clipboard, in bytes as stored in the text.
// Copying makes the toolkit's text, two bytes a character, in fresh memory, and
// the X server hands it on to the pasting program in small pieces. On this
// machine (bench/memo_bench.cpp under Xvfb) 16 MiB takes 0.17 to 0.5 s to copy
// and 0.8 to 1.7 s to read back with xclip, 64 MiB 1.1 to 1.5 s and 2.7 to 3.5 s.
// A larger selection is refused with a message instead of freezing the window.
constexpr std::uint64_t kMaxClipboardBytes = std::uint64_t{16} << 20;

// A byte's offset in lines.Text() for a place in the text; the place must be in it.
std::uint64_t TextOffset(const TStrings& lines, TextPosition place);

// The bytes from `start` to `end` as stored, line breaks included. Known from the
// two lines alone, so asking costs the same for a line as for the whole text.
std::uint64_t StoredSize(const TStrings& lines, TextPosition start, TextPosition end);

// The selection's text in pieces, in order: the lines' parts and "\n" for each
// line break (the line break of X11 programs; a CR before a line break is part
// of the break and left out). Pieces let the caller build its own string at
// once, without a copy of ours in between.
using TextPieces = std::function<void(std::string_view)>;
void VisitSelectedText(const TStrings& lines, TextPosition start, TextPosition end,
                       const TextPieces& piece);

// The same text as one string.
std::string SelectedText(const TStrings& lines, TextPosition start, TextPosition end);

// Hands the selection's text to `piece`, unless it is over `limit` bytes as stored.
enum class CopyResult { kCopied, kTooLarge };
CopyResult CopySelection(const TStrings& lines, TextPosition start, TextPosition end,
                         const TextPieces& piece, std::uint64_t limit = kMaxClipboardBytes);

}  // namespace forms
