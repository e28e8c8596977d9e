#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/IndexedText.h"
#include "forms/LineIndex.h"
#include "platform/OutputFile.h"

// Up to this size, Memo2 keeps a copy of the text exported, so that another
// program changing paratest.vtk afterwards changes nothing in the window. The
// copy costs its size in memory and a fraction of a second: every picture up
// to 1024 x 1024 stays below it (84 MB at worst, every pixel a cell). Larger
// texts (365 MB for 2048 x 2048 at worst, gigabytes beyond) would cost seconds
// and as much memory again, so the box shows the file itself, mapped, as it is
// on the disk.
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
  static void ShowCopy(forms::IndexedText& text, const quadmesh::MappedFile& file);

  quadmesh::OutputFile& file_;
  std::uint64_t copy_limit_;
  forms::LineIndex lines_;
  bool copy_as_written_;
  std::string copied_;
};
