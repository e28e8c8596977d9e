#include "cli/VolumeExport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The picture options that mean nothing for a volume: given, they are a
// mistake worth a word rather than silence.
std::string VolumeRefusal(const ExportArguments& a) {
  if (a.input == "-") return "a volume cannot be read from standard input";
  if (a.preview) return "'--preview' draws pictures, not volumes";
  if (a.refinement.conforming != ConformingKind::kNone)
    return "'--conforming' is made for pictures only so far, not for volumes";
  if (a.file.cell_colours)
    return "'--cell-colors' is for pictures: a volume's cells carry their material";
  if (a.material_table)
    return "'--materials=FILE' is made for pictures only so far, not for volumes";
  if (a.elements_named)
    return "'--elements' chooses 2-D elements: a volume's inp file has C3D8 ones";
  if (a.origin_given.size() == 2) return "a volume's origin is three numbers X,Y,Z";
  return {};
}

// The volume as the mesh places it: the voxels (an axis the header runs
// backwards turned round, so that cells keep a positive volume where they
// lie), a voxel's size, and the corner of voxel (0, 0, 0).
struct Placed {
  VoxelSource voxels;
  std::array<double, 3> spacing{1, 1, 1};
  std::array<double, 3> corner{0, 0, 0};
};

Placed Place(const volumes::Volume& volume, const ExportArguments& a) {
  Placed placed{volume.Voxels()};
  const auto& header_spacing = volume.Spacing();
  std::array<bool, 3> backwards{};
  for (int axis = 0; axis < 3; ++axis) {
    if (a.pixel_size_given.size() == 1) {
      placed.spacing[axis] = a.pixel_size_given[0];
    } else if (a.pixel_size_given.size() == 3) {
      placed.spacing[axis] = a.pixel_size_given[axis];
    } else if (header_spacing) {
      const double s = (*header_spacing)[axis];
      if (!(std::isfinite(s) && s != 0))
        throw volumes::VolumeError(a.input + ": the header's voxel size along " +
                                   std::string(1, "xyz"[axis]) +
                                   " is not a number other than 0; give --pixel-size");
      backwards[axis] = s < 0;
      placed.spacing[axis] = std::fabs(s);
      if (backwards[axis]) placed.voxels = placed.voxels.Flipped(axis);
    }
  }
  if (a.origin_given.size() == 3) {
    for (int axis = 0; axis < 3; ++axis) placed.corner[axis] = a.origin_given[axis];
  } else if (volume.Origin()) {
    // The header's origin is the first voxel's centre; an axis run backwards
    // starts at the last voxel's.
    for (int axis = 0; axis < 3; ++axis) {
      double centre = (*volume.Origin())[axis];
      if (backwards[axis])
        centre += (*header_spacing)[axis] * static_cast<double>(placed.voxels.Extent()[axis] - 1);
      placed.corner[axis] = centre - placed.spacing[axis] / 2;
    }
  }
  return placed;
}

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
