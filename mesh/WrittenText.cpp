/*
 * Gathers the text an OutputFile flushes, so it can be shown later. Each piece is indexed into
 * lines_ and, when the file writes through, also copied. Take then hands the text over either from
 * that copy or by mapping the sealed file. Mapped text up to copy_limit_ is copied; larger text
 * keeps the mapping alive as its owner.
 */
#include "mesh/WrittenText.h"

#include "forms/Application.h"
#include "platform/FileError.h"

WrittenText::WrittenText(quadmesh::OutputFile& file, std::uint64_t copy_limit)
    : file_(file), copy_limit_(copy_limit), copy_as_written_(file.WritesThrough()) {
  file_.OnFlush([this](std::string_view piece) { Wrote(piece); });
}

// Unhooks the flush callback, which captures this.
WrittenText::~WrittenText() { file_.OnFlush(nullptr); }

void WrittenText::Wrote(std::string_view piece) {
  lines_.Append(piece);
  if (copy_as_written_) copied_.append(piece);
  forms::Application->ProcessMessagesIfDue();
}

void WrittenText::Own(forms::IndexedText& text, std::string bytes) {
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  // The view points into the shared string's heap buffer, which stays in place when the pointer is
  // moved.
  text.bytes = *owned;
  text.owner = std::move(owned);
}

std::shared_ptr<const forms::IndexedText> WrittenText::Take() {
  auto text = std::make_shared<forms::IndexedText>();
  if (copy_as_written_) {
    Own(*text, std::move(copied_));
  } else {
    // The sealed file is still ours alone: its bytes are the text exported.
    auto mapped = file_.MapWritten();
    if (!mapped.file) throw quadmesh::FileError(file_.Path(), mapped.error);
    const auto bytes = mapped.file->Bytes();
    const std::string_view written(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (written.size() <= copy_limit_) {
      Own(*text, std::string(written));  // the mapping goes when this returns
    } else {
      text->bytes = written;
      text->owner = std::move(mapped.file);
    }
  }
  text->lines = std::move(lines_);
  return text;
}
