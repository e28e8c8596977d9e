/*
 * Keeps a text box's lines either as CRLF-separated bytes of its own indexed by index_, or as a
 * range of lines of a shared IndexedText. Each edit first calls MakeOwn, which copies the shown
 * range into text_, and each change bumps generation_.
 */
#include "forms/TStrings.h"

#include <cassert>
#include <cstring>

#include "forms/PictureNames.h"
#include "pictures/FileSave.h"

namespace forms {
namespace {

// The line of `text` that begins at `start`, without its break.
std::string_view LineAt(std::string_view text, std::size_t start) {
  if (start >= text.size()) return {};
  const void* hit = std::memchr(text.data() + start, '\n', text.size() - start);
  if (hit == nullptr) return text.substr(start);
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  // An empty line has end == start, and end - 1 would lie before it.
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

}  // namespace

void TStrings::Clear() {
  shown_.reset();
  text_.clear();
  index_.Clear();
  Changed();
}

void TStrings::Add(std::string_view line) {
  MakeOwn();
  // A last line without its break gets CRLF first; only the added bytes go to the index.
  if (!text_.empty() && text_.back() != '\n') {
    text_ += "\r\n";
    index_.Append("\r\n");
  }
  const std::size_t from = text_.size();
  text_.append(line);
  text_ += "\r\n";
  index_.Append(std::string_view(text_).substr(from));
  Changed();
}

void TStrings::AppendText(std::string_view text) {
  MakeOwn();
  text_.append(text);
  index_.Append(text);
  Changed();
}

std::int64_t TStrings::Count() const {
  if (shown_) return shown_count_;
  // A text of a, CR, LF, b has one break and an unfinished line, so Count is 2.
  const bool unfinished_last = !text_.empty() && text_.back() != '\n';
  return index_.LineBreaks() + (unfinished_last ? 1 : 0);
}

std::string_view TStrings::Text() const {
  if (shown_) return shown_->bytes.substr(shown_begin_, shown_end_ - shown_begin_);
  return text_;
}

void TStrings::SetText(std::string_view text) {
  shown_.reset();
  text_.assign(text);
  Reindex();
  Changed();
}

std::string_view TStrings::Line(std::int64_t i) const {
  assert(i >= 0 && i < Count());
  if (shown_) {
    // Searches end at the part shown, whatever the bytes beyond it are now.
    const std::string_view upto_end = shown_->bytes.substr(0, shown_end_);
    return LineAt(upto_end, shown_->lines.LineStart(upto_end, shown_first_ + i));
  }
  const std::string_view text = text_;
  return LineAt(text, index_.LineStart(text, i));
}

void TStrings::SetLine(std::int64_t i, std::string_view line) {
  // MakeOwn comes first so that start and length refer to text_; the whole text is reindexed
  // because every later line start moves.
  MakeOwn();
  const std::size_t start = index_.LineStart(text_, i);
  const std::size_t length = Line(i).size();
  text_.replace(start, length, line);
  Reindex();
  Changed();
}

void TStrings::SaveToFile(const std::string& path) const { SaveWholeFile(path, Text()); }

void TStrings::ShowText(std::shared_ptr<const IndexedText> text, std::int64_t first,
                        std::int64_t count) {
  text_.clear();
  text_.shrink_to_fit();  // a large text of our own goes back to the system
  index_.Clear();
  // A first + count past the last line gives bytes.size(). shown_ takes the pointer last, because
  // text is read until then.
  shown_begin_ = text->lines.LineStart(text->bytes, first);
  shown_end_ = text->lines.LineStart(text->bytes, first + count);
  shown_first_ = first;
  shown_count_ = count;
  shown_ = std::move(text);
  Changed();
}

void TStrings::MakeOwn() {
  if (!shown_) return;
  // Text() is read while shown_ still holds the bytes.
  text_.assign(Text());
  shown_.reset();
  Reindex();
}

void TStrings::Reindex() {
  index_.Clear();
  index_.Append(text_);
}

void TStrings::Changed() { ++generation_; }

}  // namespace forms
