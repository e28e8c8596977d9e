// Reading a material table from its file, or from standard input for "-".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arguments/EscapedText.h"
#include "arguments/MaterialTable.h"

namespace quadmesh {

namespace {

constexpr std::size_t kLargestTable = std::size_t{4} << 20;

// Up to one byte more than a table may hold; the errno of a failed read.
int ReadUpToLimit(int fd, std::string& text) {
  text.resize(kLargestTable + 1);
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return 0;
}

// The table's bytes from an open descriptor; the errno that stopped it. A
// directory is refused before a read (which some systems let through).
int ReadTable(int fd, std::string& text) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return ReadUpToLimit(fd, text);
}

}  // namespace

std::string TableSourceName(const std::string& path) {
  return path == "-" ? "standard input" : Escaped(path);
}

MaterialTableRead ReadMaterialTable(const std::string& path) {
  const std::string source = TableSourceName(path);
  std::string text;
  int error = 0;
  if (path == "-") {
    error = ReadTable(STDIN_FILENO, text);
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = errno;
    } else {
      error = ReadTable(fd, text);
      ::close(fd);
    }
  }
  if (error != 0)
    return {{}, "cannot read the material table " + source + ": " + std::strerror(error)};
  if (text.size() > kLargestTable)
    return {{}, "the material table " + source + " is larger than 4 MiB"};
  return ParseMaterialTable(text, source);
}

}  // namespace quadmesh
