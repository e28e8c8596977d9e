// quadmesh-export: the window's "rekurzia" export without a window, for scripts
// and machines without a display. It drives the same form, headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "cli/ConsoleView.h"
#include "cli/ExportArguments.h"
#include "codecs/BmpWriter.h"
#include "forms/Application.h"
#include "forms/Errors.h"
#include "forms/FileSave.h"
#include "mesh/MeshExport.h"
#include "mesh/ScanBlock.h"
#include "platform/OutputFile.h"

namespace {

using quadmesh::ConsoleView;
using quadmesh::ExportArguments;

enum ExitStatus { kWritten = 0, kRefused = 1, kFailed = 2 };

// A mapped picture's pages are released well below the resident budget: between
// two checks (15 ms apart) the file cache can hand the scan tens of megabytes.
constexpr std::uint64_t kResidentBudget = std::uint64_t{1} << 30;
constexpr std::uint64_t kReleaseAbove = kResidentBudget / 4 * 3;

// The process's resident memory, from /proc (0 when it cannot be read).
std::uint64_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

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

// Whether the window's start-up (reading the picture) reported an error. The
// message is on stderr already; a decoding library's own words about a refused
// picture follow it on a line of their own.
bool StartFailed() {
  bool failed = false;
  for (const auto& message : forms::Application->Messages()) {
    if (message.kind != forms::ShownMessage::Kind::kError) continue;
    failed = true;
    if (!message.detail.empty()) std::fprintf(stderr, "%s\n", message.detail.c_str());
  }
  return failed;
}

// A mapped input changed by another program while it is read: what was read may
// be a mix of old and new bytes, so nothing is written.
void CheckInputUnchanged(TForm1& form, const std::string& input) {
  if (form.Image1->Picture().SourceChanged())
    throw forms::EFormError("Stream read error", "File " + input + " changed while it was read");
}

// What runs at every dispatch of a long export: a huge mapped picture's resident
// memory is kept bounded (what the scan has read is dropped; it stays in the file
// cache), and a changed input stops the export early.
void WatchExport(TForm1& form, const std::string& input, const bool& exporting) {
  if (!exporting) return;
  if (ResidentBytes() > kReleaseAbove) form.Image1->Picture().ReleaseReadPages();
  CheckInputUnchanged(form, input);
}

// The preview (if asked for) is written beside the mesh, and both take their
// places together: a failure before that keeps both earlier files. A refused
// picture has no mesh, and its preview (the black square) is written alone.
void CommitOutputs(TForm1& form, const ExportArguments& arguments, quadmesh::OutputFile* mesh) {
  try {
    std::optional<quadmesh::OutputFile> preview;
    if (arguments.preview) {
      preview.emplace(*arguments.preview);
      preview->Write(forms::EncodeBmp24(form.Image2->Canvas().Bitmap()));
    }
    if (mesh != nullptr) mesh->Seal();
    CheckInputUnchanged(form, arguments.input);
    if (preview && mesh != nullptr)
      quadmesh::CommitTogether({mesh, &*preview});
    else if (preview)
      preview->Commit();
    else if (mesh != nullptr)
      mesh->Commit();
  } catch (const quadmesh::FileError& error) {
    forms::ThrowCannotCreate(error);
  }
}

int Export(const ExportArguments& arguments, ConsoleView& view) {
  TForm1 form(arguments.input, forms::PictureReading::kMapOrStream);
  if (StartFailed()) return kFailed;
  view.TrackProgress([] { return LeafCount; },
                     std::int64_t{form.Image1->Width} * form.Image1->Height);
  bool exporting = false;
  view.OnIdle = [&] { WatchExport(form, arguments.input, exporting); };
  std::unique_ptr<quadmesh::OutputFile> mesh;
  quadmesh::MeshExportOptions options;
  options.file = arguments.file;
  options.stream_to = [&]() -> quadmesh::OutputFile& {
    mesh = std::make_unique<quadmesh::OutputFile>(arguments.output,
                                                  quadmesh::OutputOptions{.dash_is_stdout = true});
    return *mesh;
  };
  // Errors end the command inside RunCommand, which reports them: what was
  // done is known only from what the command got to record.
  std::optional<quadmesh::MeshExportResult> result;
  bool committed = false;
  form.RunCommand([&] {
    exporting = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{exporting};
    result = ExportMesh(options);
    CommitOutputs(form, arguments, mesh.get());
    committed = true;
  });
  // The count goes on a line of its own, not on the end of the progress line;
  // to stderr when the mesh itself goes to stdout.
  view.EndProgress();
  if (result && !result->refused)
    std::fprintf(arguments.output == "-" ? stderr : stdout, "%lld\n",
                 static_cast<long long>(result->pixels_visited));
  if (!committed) return kFailed;
  return result->refused ? kRefused : kWritten;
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
  const quadmesh::ParsedArguments parsed =
      quadmesh::ParseExportArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\nTry 'quadmesh-export --help'.\n",
                 parsed.error.c_str());
    return kFailed;
  }
  if (parsed.arguments.help) {
    std::fputs(quadmesh::kExportUsage, stdout);
    return CloseStandardOutput(kWritten);
  }
  if (parsed.arguments.version) {
    std::printf("quadmesh-export %s\n", QUADMESH_VERSION);
    return CloseStandardOutput(kWritten);
  }
  forms::Application->Initialize(argv[0]);
  ConsoleView view(::isatty(STDERR_FILENO) == 1);
  forms::Application->SetView(&view);
  const int status = Export(parsed.arguments, view);
  forms::Application->SetView(nullptr);
  return CloseStandardOutput(status);
}
