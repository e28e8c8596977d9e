#include "cli/VolumeExport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "arguments/InputRefusals.h"
#include "arguments/VolumePlacement.h"
#include "cli/ExportFailures.h"
#include "core/VolumeMesher.h"
#include "forms/Application.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"
#include "writers/ByteSink.h"
#include "writers/VolumeFile.h"

namespace quadmesh {
namespace {

struct WrittenVolume {
  VolumeSummary summary;
  std::uint64_t bytes = 0;
};

// One export of a volume: the mesher's events straight to the format's writer
// over the output, which is committed only once everything is written.
class VolumeExport {
 public:
  VolumeExport(const ExportArguments& a, const volumes::Volume& volume, const Placed& placed,
               ConsoleView& view)
      : a_(a), volume_(volume), placed_(placed), view_(view) {}

  WrittenVolume Run() {
    view_.TrackProgress([this] { return progress_; }, 0);
    view_.OnIdle = [this] { CheckUnchanged(); };
    OutputFile mesh(a_.output, OutputOptions{.dash_is_stdout = true});
    writers::BytesTo<OutputFile> bytes(mesh);
    const std::unique_ptr<VolumeSink> writer = writers::OpenVolumeFile(Settings(mesh), bytes);
    const VolumeSummary summary = MeshVolume(placed_.voxels, Request(), *writer, Progress());
    mesh.Seal();
    CheckUnchanged();
    mesh.Commit();
    view_.OnIdle = nullptr;
    return {summary, mesh.BytesWritten()};
  }

 private:
  writers::VolumeFileSettings Settings(const OutputFile& mesh) const {
    writers::VolumeFileSettings settings;
    settings.format = a_.file.format;
    settings.compression = a_.file.compression;
    settings.appended_data = a_.file.appended_data;
    settings.binary = a_.file.binary;
    settings.spools = {mesh.Path(), SpoolFolderFor(mesh.Path())};
    return settings;
  }

  VolumeRequest Request() const {
    VolumeRequest request;
    request.largest_level = a_.refinement.largest_level;
    request.y_up = a_.file.y_up;
    request.spacing = placed_.spacing;
    request.origin = placed_.corner;
    request.balance = a_.volume_balance;
    request.boundaries = a_.boundaries;
    request.phases = a_.phases;
    request.defeature = a_.defeature;
    return request;
  }

  MeshProgress Progress() {
    return [this](std::int64_t done, std::int64_t total) {
      progress_ = done;
      if (total != total_) view_.SetProgressTotal(total_ = total);
      forms::Application->ProcessMessagesIfDue();
    };
  }

  // A mapped input changed by another program while it is read: what was
  // read may mix old and new voxels, so nothing is written.
  void CheckUnchanged() const {
    if (volume_.SourceChanged())
      throw pictures::EFormError("Stream read error",
                                 "File " + a_.input + " changed while it was read");
  }

  const ExportArguments& a_;
  const volumes::Volume& volume_;
  const Placed& placed_;
  ConsoleView& view_;
  std::int64_t progress_ = 0;
  std::int64_t total_ = 0;
};

std::string Triple(const std::array<double, 3>& values, const char* between) {
  char text[96];
  std::snprintf(text, sizeof text, "%.9g%s%.9g%s%.9g", values[0], between, values[1], between,
                values[2]);
  return text;
}

void Report(const ExportArguments& a, const volumes::Volume& volume, const Placed& placed,
            const WrittenVolume& written) {
  const VolumeSummary& s = written.summary;
  std::fprintf(MeshGoesToStdout(a.output) ? stderr : stdout, "%lld\n",
               static_cast<long long>(s.voxels_visited));
  const std::string where = a.output == "-" ? "standard output" : a.output;
  std::string faces =
      a.boundaries ? ", " + std::to_string(s.faces) + " boundary faces" : std::string();
  if (a.phases > 0) faces += ", " + std::to_string(s.phases) + " phases";
  if (a.defeature.smallest > 1)
    faces += ", " + std::to_string(s.defeatured.regions) + " small regions filled (" +
             std::to_string(s.defeatured.changed) + " voxels)";
  std::fprintf(stderr,
               "quadmesh-export: %lld cells, %lld points%s, %llu bytes written to %s "
               "(volume: %s; voxel %s at %s)\n",
               static_cast<long long>(s.cells), static_cast<long long>(s.points), faces.c_str(),
               static_cast<unsigned long long>(written.bytes), where.c_str(),
               volume.Description().c_str(), Triple(placed.spacing, " x ").c_str(),
               Triple(placed.corner, ",").c_str());
  if (s.cells == 0)
    std::fprintf(stderr, "quadmesh-export: warning: the mesh is empty: %s has no non-void voxel\n",
                 a.input.c_str());
}

}  // namespace

bool InputIsVolume(const ExportArguments& a) {
  return a.raw || (a.input != "-" && volumes::IsVolumeInput(a.input));
}

int RunVolumeExport(const ExportArguments& a, ConsoleView& view) {
  if (const std::string refusal = VolumeRefusal(a); !refusal.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\n", refusal.c_str());
    return kFailed;
  }
  std::optional<volumes::Volume> volume;
  std::optional<Placed> placed;
  if (const int status = Reported([&] {
        volumes::VolumeOptions options;
        if (a.raw) options.raw = volumes::ParseRawLayout(*a.raw);
        volume.emplace(volumes::LoadVolume(a.input, options));
        placed.emplace(Place(*volume, a));
        return kWritten;
      });
      status != kWritten)
    return status;
  WrittenVolume written;
  const int status = Reported([&] {
    written = VolumeExport(a, *volume, *placed, view).Run();
    return kWritten;
  });
  view.EndProgress();
  if (status == kWritten) Report(a, *volume, *placed, written);
  return status;
}

}  // namespace quadmesh
