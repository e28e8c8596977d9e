#include "forms/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "forms/Errors.h"

namespace forms {
namespace {

// The mode a newly created file gets: that of the file it replaces, else the
// usual 0666 less the process's umask.
mode_t ModeForReplacement(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  buffer_.reserve(kBufferSize);
  temp_path_ = path_ + ".XXXXXX";
  fd_ = ::mkstemp(temp_path_.data());
  if (fd_ < 0) {
    temp_path_.clear();
    Fail();
  }
  if (::fchmod(fd_, ModeForReplacement(path_)) != 0) {
    // The destructor does not run for a constructor that throws: clean up here.
    ::close(fd_);
    ::unlink(temp_path_.c_str());
    Fail();
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void AtomicFileWriter::Write(std::string_view piece) {
  if (buffer_.size() + piece.size() > kBufferSize) Flush();
  if (piece.size() >= kBufferSize) {
    WriteAll(piece);  // a large piece goes straight out, without a copy
    return;
  }
  buffer_.append(piece);
}

void AtomicFileWriter::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
  // Start the disk on what is written so far, so it works while more text is
  // made, and the final fsync has little left to wait for.
  if (written_ - sync_started_ >= kWritebackStep) {
    ::sync_file_range(fd_, static_cast<off_t>(sync_started_),
                      static_cast<off_t>(written_ - sync_started_), SYNC_FILE_RANGE_WRITE);
    sync_started_ = written_;
  }
}

void AtomicFileWriter::WriteAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail();
    data.remove_prefix(static_cast<std::size_t>(written));
    written_ += static_cast<std::uint64_t>(written);
  }
}

void AtomicFileWriter::Commit() {
  Flush();
  if (::fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail();  // do not retry close: the descriptor is gone either way
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) Fail();
  committed_ = true;
}

void AtomicFileWriter::Fail() { throw EFormError("Cannot create file " + path_); }

void SaveFileAtomically(const std::string& path, std::string_view data) {
  AtomicFileWriter writer(path);
  writer.Write(data);
  writer.Commit();
}

}  // namespace forms
