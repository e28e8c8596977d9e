#pragma once

#include <memory>
#include <string>

#include "forms/IndexedText.h"
#include "forms/LineIndex.h"
#include "platform/OutputFile.h"

// What the export writes, for the window to show once the file is saved: the
// text is not kept twice. Its lines are indexed as they go out, and once the
// file is sealed its bytes are mapped, so Memo2 shows exactly the file. Only an
// output that cannot be mapped (a FIFO, a device) is copied as it goes.
// Every megabyte written also gives the window a chance to repaint.
class WrittenText {
 public:
  explicit WrittenText(quadmesh::OutputFile& file);
  ~WrittenText();
  WrittenText(const WrittenText&) = delete;
  WrittenText& operator=(const WrittenText&) = delete;

  // The text written; call between the file's Seal and Publish. Throws
  // quadmesh::FileError when the file cannot be mapped.
  std::shared_ptr<const forms::IndexedText> Take();

 private:
  void Wrote(std::string_view piece);

  quadmesh::OutputFile& file_;
  forms::LineIndex lines_;
  bool copy_;
  std::string copied_;
};
