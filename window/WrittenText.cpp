#include "window/WrittenText.h"

#include <algorithm>
#include <cstring>

#include "forms/Application.h"
#include "platform/FileError.h"
#include "platform/LargeBufferAllocator.h"

namespace {

// Memory of its own for a copy of hundreds of megabytes, in huge pages where
// the system has them: a fresh 4 KiB page costs a fault on its first touch,
// which on some machines takes longer than moving the page's bytes.
struct LargeCopy {
  explicit LargeCopy(std::size_t bytes)
      : data(static_cast<char*>(quadmesh::AllocateLargeBuffer(bytes))), size(bytes) {}
  ~LargeCopy() { quadmesh::ReleaseLargeBuffer(data, size); }
  LargeCopy(const LargeCopy&) = delete;
  LargeCopy& operator=(const LargeCopy&) = delete;

  char* data;
  std::size_t size;
};

}  // namespace

WrittenText::WrittenText(quadmesh::OutputFile& file, std::uint64_t copy_limit)
    : file_(file), copy_limit_(copy_limit), copy_as_written_(file.WritesThrough()) {
  file_.OnFlush([this](std::string_view piece) { Wrote(piece); });
}

WrittenText::~WrittenText() { file_.OnFlush(nullptr); }

void WrittenText::Wrote(std::string_view piece) {
  lines_.Append(piece);
  if (copy_as_written_) copied_.append(piece);
  forms::Application->ProcessMessagesIfDue();
}

void WrittenText::Own(forms::IndexedText& text, std::string bytes) {
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  text.bytes = *owned;
  text.owner = std::move(owned);
}

// The mapped bytes copied piece by piece, each piece's pages let go once
// copied: the copy alone, not the mapping as well, stays in memory.
void WrittenText::ShowCopy(forms::IndexedText& text, const quadmesh::MappedFile& file) {
  constexpr std::size_t kPiece = std::size_t{16} << 20;
  const auto bytes = file.Bytes();
  auto copy = std::make_shared<LargeCopy>(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const auto piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
    std::memcpy(copy->data + at, piece.data(), piece.size());
    file.ReleasePages(piece.data(), piece.data() + piece.size());
  }
  text.bytes = std::string_view(copy->data, copy->size);
  text.owner = std::move(copy);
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
      ShowCopy(*text, *mapped.file);  // the mapping goes when this returns
    } else {
      text->bytes = written;
      text->owner = std::move(mapped.file);
    }
  }
  text->lines = std::move(lines_);
  return text;
}
