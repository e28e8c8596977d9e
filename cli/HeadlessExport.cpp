#include "cli/HeadlessExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arguments/InputRefusals.h"
#include "arguments/MaterialTable.h"
#include "arguments/SolverArguments.h"
#include "cli/ExportFailures.h"
#include "cli/PreviewDrawing.h"
#include "cli/SameFile.h"
#include "cli/VolumeExport.h"
#include "core/MeshFileOptions.h"
#include "core/Mesher.h"
#include "core/QualityReport.h"
#include "core/QualityTaps.h"
#include "core/SideRule.h"
#include "forms/Application.h"
#include "pictures/Errors.h"
#include "pictures/FileSave.h"
#include "pictures/PictureFile.h"
#include "platform/OutOfMemory.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "writers/LegacyStream.h"
#include "writers/MeshFormats.h"

namespace quadmesh {
namespace {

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

// The picture as read, and the square the scan walks.
struct Picture {
  pictures::TBitmap pixels;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int side_exponent = 0;  // 0: refused
};

// The side exponent the command takes a picture of this size with; 0 when it
// refuses it.
int SideExponentFor(std::int64_t width, std::int64_t height, bool pad) {
  if (pad) return quadmesh::PaddedSideExponent(width, height);
  return quadmesh::AcceptedSideExponent(width, height).value_or(0);
}

// The size message as the window shows it, then a line that says what to do.
int Refuse(const ExportArguments& a, std::int64_t width, std::int64_t height) {
  forms::ShowMessage(quadmesh::kSizeMessage);
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= 0 || height <= 0)
    std::fprintf(stderr, "quadmesh-export: %s holds no picture (%s)\n", Shown(a.input).c_str(),
                 size.c_str());
  else if (a.pad)
    std::fprintf(stderr, "quadmesh-export: %s is %s, larger than the 65536 x 65536 it may be\n",
                 Shown(a.input).c_str(), size.c_str());
  else
    std::fprintf(stderr,
                 "quadmesh-export: %s is %s, not a square of side 2, 4, 8, ... 65536; "
                 "--pad places it in the smallest such square\n",
                 Shown(a.input).c_str(), size.c_str());
  return kRefused;
}

// Reads the picture; a size the command cannot take is turned down from the
// header, before the pixels are decoded.
Picture LoadPicture(const ExportArguments& a) {
  Picture picture;
  pictures::DecodeLimits limits;
  limits.accept_size = [&](std::int64_t width, std::int64_t height) {
    picture.width = width;
    picture.height = height;
    return SideExponentFor(width, height, a.pad) != 0;
  };
  try {
    picture.pixels =
        pictures::LoadBitmapFile(a.input, pictures::PictureReading::kMapOrStream, limits);
  } catch (const pictures::ESizeRefused&) {
    return picture;
  }
  picture.width = picture.pixels.Width();
  picture.height = picture.pixels.Height();
  picture.side_exponent = SideExponentFor(picture.width, picture.height, a.pad);
  return picture;
}

// A mapped input changed by another program while it is read: what was read may
// be a mix of old and new bytes, so nothing is written.
void CheckInputUnchanged(const Picture& picture, const std::string& input) {
  if (picture.pixels.SourceChanged())
    throw pictures::EFormError("Stream read error", "File " + input + " changed while it was read");
}

struct Written {
  std::int64_t pixels_visited = 0;
  std::int64_t cells = 0;
  std::int64_t points = 0;
  std::uint64_t bytes = 0;
  std::string note;  // what the refinement adds to the summary line
  std::optional<ScatteredColours> scattered_colours;  // numbered colours that look anti-aliased
  std::string quality;  // with --quality: the table of the cells' quality
};

// The mesher's events to the mesh file (opened once the header tells what it
// holds) and each leaf to the preview.
class FileMeshSink : public MeshSink {
 public:
  FileMeshSink(OutputFile& mesh, std::optional<PreviewDrawing>& preview, bool quality)
      : mesh_(mesh), bytes_(mesh), preview_(preview), quality_(quality) {}

  // The legacy text's points measured, for a file that can be written out of
  // order: its cells then go out beside the points.
  CellSink* CountWalkCells(const MeshHeader& header) override {
    if (!mesh_.WritesAhead()) return nullptr;
    points_ = writers::PointsTextSize::For(header.contents, header.side_exponent);
    return points_ ? &*points_ : nullptr;
  }
  MeshFileSink& Begin(const MeshHeader& header) override {
    MeshFileOptions contents = header.contents;
    if (points_ && points_->Cells() == header.cells) {
      contents.points_text = points_->Bytes();
      contents.points_text_marks = &points_->Marks();
    }
    stream_ = writers::OpenMeshFile(bytes_, {mesh_.Path(), SpoolFolderFor(mesh_.Path())},
                                    header.cells, header.side_exponent, contents);
    if (!quality_) return *stream_;
    return tap_.emplace(*stream_, header.contents.materials);
  }
  void LeafDone(const Leaf& leaf) override {
    if (preview_) preview_->Draw(leaf);
  }
  // Throws if the cells written were not the cells announced.
  void End() override { tap_ ? tap_->Finish() : stream_->Finish(); }
  std::int64_t Points() const { return stream_->Points(); }
  // The cells measured on their way to the file, with --quality.
  const PictureQualityTap* Quality() const { return tap_ ? &*tap_ : nullptr; }

 private:
  OutputFile& mesh_;
  writers::BytesTo<OutputFile> bytes_;  // outlives the writer, which writes through it
  std::optional<PreviewDrawing>& preview_;
  std::optional<writers::PointsTextSize> points_;
  std::unique_ptr<MeshFileSink> stream_;
  bool quality_;
  std::optional<PictureQualityTap> tap_;
};

// One export of an accepted picture: the core meshes it into the mesh file
// (and the preview), then both files are committed together: a failure before
// that keeps every earlier file.
class Export {
 public:
  Export(const ExportArguments& a, const Picture& picture, ConsoleView& view)
      : a_(a), picture_(picture), view_(view) {}

  Written Run() {
    view_.TrackProgress([this] { return progress_; }, 0);
    view_.OnIdle = [this] { Watch(); };
    const MeshRequest request = Request();
    std::optional<PreviewDrawing> preview = StartPreview();
    OutputFile mesh(a_.output, OutputOptions{.dash_is_stdout = true});
    FileMeshSink sink(mesh, preview, a_.quality);
    const MeshSummary summary = MeshTheSquare(request, sink);
    std::optional<OutputFile> csv;
    std::string quality;
    if (const PictureQualityTap* tap = sink.Quality()) {
      quality = QualityTable(tap->Tally(), tap->Names(), "quadmesh-export: ");
      if (a_.quality_csv) {
        csv.emplace(*a_.quality_csv);
        csv->Write(QualityCsv(tap->Tally(), tap->Names()));
      }
    }
    Commit(mesh, preview, csv);
    view_.OnIdle = nullptr;
    return {.pixels_visited = summary.pixels_visited,
            .cells = summary.cells,
            .points = sink.Points(),
            .bytes = mesh.BytesWritten(),
            .note = summary.note,
            .scattered_colours = summary.scattered_colours,
            .quality = quality};
  }

 private:
  // The progress line follows the mesher's one total; the console (and the
  // watch below) get a turn every 15 ms.
  MeshProgress Progress() {
    return [this](std::int64_t done, std::int64_t total) {
      progress_ = done;
      if (total != total_) view_.SetProgressTotal(total_ = total);
      forms::Application->ProcessMessagesIfDue();
    };
  }

  // A pixel the table leaves out is reported with the table's rows: the
  // nearest one's line and the tolerance that would take the pixel in.
  MeshSummary MeshTheSquare(const MeshRequest& request, FileMeshSink& sink) {
    try {
      return Mesh(picture_.pixels.Pixels(), request, sink, Progress());
    } catch (const EUnmatchedPixel& error) {
      throw std::runtime_error(UnmatchedPixelMessage(error, table_));
    }
  }

  MeshRequest Request() {
    MeshRequest request;
    request.side_exponent = picture_.side_exponent;
    request.refinement = a_.refinement;
    request.materials = a_.materials;
    request.boundaries = a_.boundaries;
    request.file = a_.file;
    request.phases = a_.phases;
    request.defeature = a_.defeature;
    if (a_.material_table) {
      table_ = SnapToTable(*a_.material_table);
      request.material_table = MaterialsOfTable(table_);
      request.snap = &*snap_;
    }
    return request;
  }

  // The scan sees the picture's pixels snapped to the table's colours.
  std::vector<MaterialRow> SnapToTable(const std::string& path) {
    MaterialTableRead read = ReadMaterialTable(path);
    if (!read.error.empty()) throw pictures::EFormError(read.error);
    snap_.emplace(SnapOfTable(read.rows, a_.unmatched_void, TableSourceName(path)));
    return std::move(read.rows);
  }

  // At every dispatch of a long export: a huge mapped picture's resident memory
  // is kept bounded (what the scan has read is dropped; it stays in the file
  // cache), and a changed input stops the export early.
  void Watch() {
    if (ResidentBytes() > kReleaseAbove) picture_.pixels.ReleaseReadPages();
    CheckInputUnchanged(picture_, a_.input);
  }

  std::optional<PreviewDrawing> StartPreview() const {
    if (!a_.preview) return std::nullopt;
    if (!a_.preview_scale) return PreviewDrawing::LikeTheWindow();
    return PreviewDrawing::Whole(picture_.width, picture_.height, *a_.preview_scale);
  }

  // The mesh, the preview and the quality CSV are committed together.
  void Commit(OutputFile& mesh, const std::optional<PreviewDrawing>& drawing,
              std::optional<OutputFile>& csv) {
    std::optional<OutputFile> preview;
    if (drawing) {
      preview.emplace(*a_.preview);
      preview->Write(EncodePreview(drawing->Bitmap(), *a_.preview));
    }
    mesh.Seal();
    CheckInputUnchanged(picture_, a_.input);
    if (preview && csv)
      CommitTogether({&mesh, &*preview, &*csv});
    else if (preview)
      CommitTogether({&mesh, &*preview});
    else if (csv)
      CommitTogether({&mesh, &*csv});
    else
      mesh.Commit();
  }

  const ExportArguments& a_;
  const Picture& picture_;
  ConsoleView& view_;
  std::int64_t progress_ = 0;
  std::int64_t total_ = 0;
  std::optional<ColourSnap> snap_;
  std::vector<MaterialRow> table_;
};

// A refused picture has no mesh; a preview asked for is the window's black
// square, written alone, as the window would show it.
void WriteRefusedPreview(const ExportArguments& a) {
  if (!a.preview || a.preview_scale) return;
  OutputFile preview(*a.preview);
  preview.Write(EncodePreview(PreviewDrawing::LikeTheWindow().Bitmap(), *a.preview));
  preview.Commit();
}

void Report(const ExportArguments& a, const Written& written) {
  std::fprintf(MeshGoesToStdout(a.output) ? stderr : stdout, "%lld\n",
               static_cast<long long>(written.pixels_visited));
  const std::string where = a.output == "-" ? "standard output" : a.output;
  std::fprintf(stderr, "quadmesh-export: %lld cells, %lld points, %llu bytes written to %s%s\n",
               static_cast<long long>(written.cells), static_cast<long long>(written.points),
               static_cast<unsigned long long>(written.bytes), where.c_str(), written.note.c_str());
  if (written.cells == 0)
    std::fprintf(stderr, "quadmesh-export: warning: the mesh is empty: %s has no non-black pixel\n",
                 Shown(a.input).c_str());
  if (const auto& scattered = written.scattered_colours)
    std::fprintf(stderr,
                 "quadmesh-export: warning: %s looks anti-aliased: %d of its %d colours lie only "
                 "in scattered single pixels, each numbered as a material of its own; "
                 "--phases N, or a material table (--materials=FILE) with a tolerance on each "
                 "phase's colour, snaps such pixels to their phase\n",
                 Shown(a.input).c_str(), scattered->scattered, scattered->colours);
  std::fputs(written.quality.c_str(), stderr);
}

}  // namespace

int RunExport(const ExportArguments& a, ConsoleView& view) {
  if (const auto conflict = SameFileConflict(a)) {
    std::fprintf(stderr, "quadmesh-export: %s\n", conflict->c_str());
    return kFailed;
  }
  if (InputIsVolume(a)) return RunVolumeExport(a, view);
  if (const std::string refusal = PictureRefusal(a, Shown(a.input)); !refusal.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\n", refusal.c_str());
    return kFailed;
  }
  Picture picture;
  if (const int status = Reported([&] {
        picture = LoadPicture(a);
        return kWritten;
      });
      status != kWritten)
    return status;
  if (picture.side_exponent == 0) {
    const int status = Refuse(a, picture.width, picture.height);
    return Reported([&] {
      WriteRefusedPreview(a);
      return status;
    });
  }
  if (a.preview_scale) {
    if (const auto problem =
            PreviewDrawing::SizeProblem(picture.width, picture.height, *a.preview_scale)) {
      std::fprintf(stderr, "quadmesh-export: %s\n", problem->c_str());
      return kFailed;
    }
  }
  if (const std::string problem = CheckPlacement(a, picture.side_exponent); !problem.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\n", problem.c_str());
    return kFailed;
  }
  Written written;
  const int status = Reported([&] {
    written = Export(a, picture, view).Run();
    return kWritten;
  });
  view.EndProgress();
  if (status == kWritten) Report(a, written);
  return status;
}

}  // namespace quadmesh
