// quadmesh-export: the window's "rekurzia" export without a window, for scripts
// and machines without a display, on the same quadtree and mesh writers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments/ExportArguments.h"
#include "cli/ConsoleView.h"
#include "cli/HeadlessExport.h"
#include "forms/Application.h"
#include "platform/TempFileCleanup.h"

namespace {

using quadmesh::kFailed;
using quadmesh::kWritten;

// Descriptors 0 to 2 closed at the start would be handed to the first files
// opened, and the count printed to "stdout" would land in the mesh. They are
// held by /dev/null opened read-only: a write there fails, and is reported.
void HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// What was printed must have reached stdout: a full disk or a closed stdout
// is a failure, as for any other output.
int CloseStandardOutput(int status) {
  if (std::fclose(stdout) == 0) return status;
  std::fprintf(stderr, "quadmesh-export: write error: %s\n", std::strerror(errno));
  return kFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
  HoldStandardDescriptors();
  // A file size limit must fail the write (EFBIG, reported), not end the program.
  quadmesh::IgnoreFileSizeLimitSignal();
  // On a terminal the line first clears the progress line (and the echoed ^C).
  quadmesh::AnnounceInterrupt(::isatty(STDERR_FILENO) == 1
                                  ? "\r\033[Kquadmesh-export: interrupted\n"
                                  : "quadmesh-export: interrupted\n");
  const quadmesh::ParsedArguments parsed =
      quadmesh::ParseExportArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\nTry 'quadmesh-export --help'.\n",
                 parsed.error.c_str());
    return kFailed;
  }
  if (parsed.arguments.help) {
    std::fputs(quadmesh::ExportUsage().c_str(), stdout);
    return CloseStandardOutput(kWritten);
  }
  if (parsed.arguments.version) {
    std::printf("quadmesh-export %s\n", QUADMESH_VERSION);
    return CloseStandardOutput(kWritten);
  }
  forms::Application->Initialize(argv[0]);
  quadmesh::ConsoleView view(::isatty(STDERR_FILENO) == 1);
  forms::Application->SetView(&view);
  const int status = quadmesh::RunExport(parsed.arguments, view);
  forms::Application->SetView(nullptr);
  return CloseStandardOutput(status);
}
