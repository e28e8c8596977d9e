#include "mesh/WrittenText.h"

#include "forms/Application.h"
#include "platform/FileError.h"

WrittenText::WrittenText(quadmesh::OutputFile& file) : file_(file), copy_(file.WritesThrough()) {
  file_.OnFlush([this](std::string_view piece) { Wrote(piece); });
}

WrittenText::~WrittenText() { file_.OnFlush(nullptr); }

void WrittenText::Wrote(std::string_view piece) {
  lines_.Append(piece);
  if (copy_) copied_.append(piece);
  forms::Application->ProcessMessagesIfDue();
}

std::shared_ptr<const forms::IndexedText> WrittenText::Take() {
  auto text = std::make_shared<forms::IndexedText>();
  if (copy_) {
    auto bytes = std::make_shared<const std::string>(std::move(copied_));
    text->bytes = *bytes;
    text->owner = std::move(bytes);
  } else {
    auto mapped = file_.MapWritten();
    if (!mapped.file) throw quadmesh::FileError(file_.Path(), mapped.error);
    const auto bytes = mapped.file->Bytes();
    text->bytes = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text->owner = std::move(mapped.file);
  }
  text->lines = std::move(lines_);
  return text;
}
