/*
 * Keeps a spool's bytes in a temporary file that has no name on the disk. Write gathers bytes in a
 * one-megabyte buffer that Flush writes out, and ReadBack and ReadAt flush first so they see every
 * byte written. WriteAt and ReadAt work by offset with pwrite and pread, so the descriptor's own
 * position never matters. Every system failure goes through Fail, which throws FileError naming
 * the output and the folder; EINTR is retried everywhere.
 */
#include "writers/SpoolFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/FileError.h"

namespace quadmesh::writers {

namespace {

// An unnamed file in `folder`; where the file system has none, a named one
// removed at once (mkstemp's name is unique).
int OpenUnnamed(const std::string& folder) {
  // O_TMPFILE with a directory path makes a file that has no name and vanishes when the descriptor
  // closes.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only the errors that mean O_TMPFILE is not supported fall back to a named file; any other
  // failure, such as a missing folder, returns -1 with errno intact for the caller's message.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/.qmspoolXXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  // Unlinking at once leaves the descriptor as the file's only way in, as with O_TMPFILE; when
  // mkostemp fails, its errno stays for Fail.
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

}  // namespace

SpoolFile::SpoolFile(const SpoolPlace& place) : output_(place.output), folder_(place.folder) {
  fd_ = OpenUnnamed(folder_);
  if (fd_ < 0) Fail(errno, "creating");
  buffer_.reserve(kBufferSize);
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SpoolFile::Fail(int error, const char* doing) const {
  throw FileError(output_, error, std::string(doing) + " a temporary file in " + folder_);
}

void SpoolFile::Write(std::string_view piece) {
  // A piece that would overflow the buffer flushes what is already there: with 10 bytes of room
  // left, a 20-byte piece flushes first and then starts the new buffer.
  if (buffer_.size() + piece.size() > kBufferSize) Flush();
  buffer_.append(piece);  // a piece larger than the buffer goes out at the next flush
  size_ += piece.size();
}

void SpoolFile::Flush() {
  std::string_view data = buffer_;
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(errno, "writing");
    // A partial write leaves the remainder for the next turn of the loop.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

void SpoolFile::CopyTo(ByteSink& output) {
  ReadBack([&output](std::string_view chunk) { output.Write(chunk); });
}

void SpoolFile::ReadBack(const std::function<void(std::string_view)>& take) {
  Flush();
  auto chunk = std::make_unique<char[]>(kBufferSize);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, chunk.get(), kBufferSize, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno, "reading back");
    // pread returning 0 is the end of the file.
    if (got == 0) return;
    take(std::string_view(chunk.get(), static_cast<std::size_t>(got)));
    at += got;
  }
}

void SpoolFile::WriteAt(std::uint64_t offset, std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t written = ::pwrite(fd_, piece.data(), piece.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(errno, "writing");
    piece.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  if (offset > size_) size_ = offset;
}

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  // Bytes still in the buffer must reach the file before pread can see them.
  Flush();
  for (;;) {
    const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno, "reading back");
    // A short read is returned as it is; callers loop until they have what they need.
    return static_cast<std::size_t>(got);
  }
}

}  // namespace quadmesh::writers
