#include "window/WindowMeshFile.h"

#include "forms/Application.h"
#include "platform/SpoolFolder.h"
#include "writers/MeshFormats.h"

WindowMeshFile::WindowMeshFile(const std::string& path, std::int64_t cells, int side_exponent,
                               std::uint64_t text_copy_limit) {
  try {
    file_.emplace(path);
    text_.emplace(*file_, text_copy_limit);
    // The window's file: legacy text, as the defaults give it.
    bytes_.emplace(*file_);
    stream_ = quadmesh::writers::OpenMeshFile(*bytes_, {path, quadmesh::SpoolFolderFor(path)},
                                              cells, side_exponent, quadmesh::MeshFileOptions{});
  } catch (const quadmesh::FileError& error) {
    Drop(error);
  }
}

WindowMeshFile::~WindowMeshFile() = default;

void WindowMeshFile::AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                             forms::TColor colour) {
  if (!stream_) return;
  try {
    stream_->AddCell(x0, y0, x1, y1, colour);
  } catch (const quadmesh::FileError& error) {
    Drop(error);
  }
}

// The stream and the text refer to the file: they go first. An unpublished
// file leaves no trace.
void WindowMeshFile::Drop(const quadmesh::FileError& error) {
  failure_.emplace(error);
  stream_.reset();
  text_.reset();
  bytes_.reset();
  file_.reset();
}

std::shared_ptr<const forms::IndexedText> WindowMeshFile::Finish() {
  if (failure_) throw *failure_;
  stream_->Finish();
  file_->Seal([] { forms::Application->ProcessMessagesNow(); });
  auto text = text_->Take();
  file_->Publish();
  return text;
}
