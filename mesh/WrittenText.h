#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/IndexedText.h"
#include "forms/LineIndex.h"
#include "platform/OutputFile.h"

// Up to this size, Memo2 keeps a copy of the text exported, so that another
// program changing paratest.vtk afterwards changes nothing in the window. A
// copy this large takes about a tenth of a second and as much memory as an
// 8192 x 8192 picture does; beyond it, a text of gigabytes would need as much
// memory again, so the box shows the file itself, mapped, as it is on the disk.
inline constexpr std::uint64_t kTextCopyLimit = std::uint64_t{256} << 20;

// What the export writes, for the window to show once the file is saved. Its
// lines are indexed as they go out; once the file is sealed, its bytes are
// copied (up to `copy_limit`) or mapped, so the text is never kept twice. An
// output that cannot be mapped (a FIFO, a device) is copied as it goes.
// Every megabyte written also gives the window a chance to repaint.
class WrittenText {
 public:
  WrittenText(quadmesh::OutputFile& file, std::uint64_t copy_limit);
  ~WrittenText();
  WrittenText(const WrittenText&) = delete;
  WrittenText& operator=(const WrittenText&) = delete;

  // The text written; call between the file's Seal and Publish. Throws
  // quadmesh::FileError when the file cannot be mapped.
  std::shared_ptr<const forms::IndexedText> Take();

 private:
  void Wrote(std::string_view piece);
  static void Own(forms::IndexedText& text, std::string bytes);

  quadmesh::OutputFile& file_;
  std::uint64_t copy_limit_;
  forms::LineIndex lines_;
  bool copy_as_written_;
  std::string copied_;
};
