#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace forms {

// Creates or replaces `path` with `data`, byte for byte. The data goes to a
// temporary file in the same folder, is flushed to the disk, and is renamed over
// `path`, so a failure at any point (full disk, missing folder, no permission)
// leaves an earlier file as it was. Failures throw EFormError("Cannot create file " + path).
void SaveFileAtomically(const std::string& path, std::string_view data);

// The same for data written in pieces: Write() as often as needed, then Commit().
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();  // removes the temporary file unless Commit() succeeded
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Pieces are gathered in a buffer and written in large blocks.
  void Write(std::string_view piece);
  void Commit();  // flush, sync and rename into place

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{16} << 20;
  void Flush();
  void WriteAll(std::string_view data);
  [[noreturn]] void Fail();

  std::string buffer_;
  std::uint64_t written_ = 0;
  std::uint64_t sync_started_ = 0;
  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace forms
