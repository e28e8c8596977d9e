// quadmesh-export: the window's "rekurzia" export without a window, for scripts
// and machines without a display. It drives the same form, headless.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "cli/ConsoleView.h"
#include "cli/ExportArguments.h"
#include "forms/Application.h"
#include "forms/BmpWriter.h"
#include "mesh/MeshExport.h"
#include "mesh/ScanBlock.h"

namespace {

enum ExitStatus { kWritten = 0, kRefused = 1, kFailed = 2 };

constexpr auto kResidentCheckInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t kResidentBudget = std::uint64_t{1} << 30;

// The process's resident memory, from /proc (0 when it cannot be read).
std::uint64_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool AnyError(std::size_t since) {
  const auto& messages = forms::Application->Messages();
  for (std::size_t i = since; i < messages.size(); ++i)
    if (messages[i].kind == forms::ShownMessage::Kind::kError) return true;
  return false;
}

bool Refused(std::size_t since) {
  const auto& messages = forms::Application->Messages();
  for (std::size_t i = since; i < messages.size(); ++i)
    if (messages[i].text == kSizeMessage) return true;
  return false;
}

int Export(const ExportArguments& arguments, ConsoleView& view) {
  TForm1 form(arguments.input);
  if (AnyError(0)) return kFailed;
  view.TrackProgress([] { return LeafCount; },
                     std::int64_t{form.Image1->Width} * form.Image1->Height);
  // Keep the resident memory of a huge mapped picture bounded: once it passes the
  // budget, what the scan has read is dropped (it stays in the file cache and comes
  // back when read again). Dropping seldom keeps the cost of reading it back small.
  view.OnIdle = [&form, last = std::chrono::steady_clock::now()]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kResidentCheckInterval) return;
    last = now;
    if (ResidentBytes() > kResidentBudget) form.Image1->Picture().ReleaseReadPages();
  };
  const std::size_t before = forms::Application->Messages().size();
  const std::string design_caption = form.Button2->Caption;
  form.RunCommand([&] {
    ExportMesh({arguments.output, /*stream=*/true, arguments.cell_colours});
  });
  // The count goes on a line of its own, not on the end of the progress line.
  view.EndProgress();
  if (form.Button2->Caption != design_caption) std::printf("%s\n", form.Button2->Caption.c_str());
  if (arguments.preview)
    form.RunCommand([&] { forms::SaveBitmapFile(form.Image2->Canvas().Bitmap(), *arguments.preview); });
  if (AnyError(before)) return kFailed;
  return Refused(before) ? kRefused : kWritten;
}

}  // namespace

int main(int argc, char* argv[]) {
  const ParsedArguments parsed = ParseExportArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\nTry 'quadmesh-export --help'.\n",
                 parsed.error.c_str());
    return kFailed;
  }
  if (parsed.arguments.help) {
    std::fputs(kExportUsage, stdout);
    return kWritten;
  }
  if (parsed.arguments.version) {
    std::printf("quadmesh-export %s\n", QUADMESH_VERSION);
    return kWritten;
  }
  forms::Application->Initialize(argv[0]);
  ConsoleView view(::isatty(STDERR_FILENO) == 1);
  forms::Application->SetView(&view);
  const int status = Export(parsed.arguments, view);
  forms::Application->SetView(nullptr);
  return status;
}
