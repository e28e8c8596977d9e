#include "cli/VolumeExport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments/InputRefusals.h"
#include "arguments/LabelTable.h"
#include "arguments/MaterialTable.h"
#include "arguments/VolumePlacement.h"
#include "cli/ExportFailures.h"
#include "core/HexSplit.h"
#include "core/QualityReport.h"
#include "core/QualityTaps.h"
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

// The material table of the volume (--materials=FILE): a label volume's
// lists labels, an RGB volume's colours as a picture's does. Its rows stay
// for the message about a voxel it does not take.
struct VolumeMaterialTable {
  std::vector<LabelRow> labels;
  std::vector<MaterialRow> colours;
  std::optional<VolumeTable> table;
};

std::optional<VolumeMaterialTable> ReadVolumeTable(const ExportArguments& a,
                                                   const VoxelSource& voxels) {
  if (!a.material_table) return std::nullopt;
  const std::string& path = *a.material_table;
  VolumeMaterialTable read;
  if (!voxels.IsRgb()) {
    LabelTableRead labels = ReadLabelTable(path);
    if (!labels.error.empty()) throw pictures::EFormError(labels.error);
    read.labels = std::move(labels.rows);
    read.table.emplace(VolumeTableOfLabels(read.labels, a.unmatched_void, TableSourceName(path)));
    return read;
  }
  MaterialTableRead colours = ReadMaterialTable(path);
  if (!colours.error.empty()) throw pictures::EFormError(colours.error);
  read.colours = std::move(colours.rows);
  std::vector<std::pair<Colour, std::uint32_t>> ids;
  std::vector<ListedMaterial> materials;
  for (const MaterialEntry& entry : MaterialsOfTable(read.colours)) {
    ids.emplace_back(entry.colour, static_cast<std::uint32_t>(entry.id));
    materials.push_back({static_cast<std::uint32_t>(entry.id), entry.name, entry.properties});
  }
  read.table.emplace(
      VolumeTable::OfColours(SnapOfTable(read.colours, a.unmatched_void, TableSourceName(path)),
                             ids, std::move(materials)));
  return read;
}

// --conforming hex: a leaf's tetrahedra, each four hexahedra. The buffer
// swapped out holds the tetrahedra until the next leaf reuses it, so that no
// leaf allocates.
void DivideIntoHexahedra(std::vector<VolumePiece>& pieces) {
  thread_local std::vector<VolumePiece> hexahedra;
  hexahedra.clear();
  SplitIntoHexahedra(pieces, hexahedra);
  pieces.swap(hexahedra);
}

struct WrittenVolume {
  VolumeSummary summary;
  std::uint64_t bytes = 0;
  std::string quality;  // with --quality: the table of the cells' quality
};

// One export of a volume: the mesher's events straight to the format's writer
// over the output, which is committed only once everything is written.
class VolumeExport {
 public:
  VolumeExport(const ExportArguments& a, const volumes::Volume& volume, const Placed& placed,
               const std::optional<VolumeMaterialTable>& table, ConsoleView& view)
      : a_(a), volume_(volume), placed_(placed), table_(table), view_(view) {}

  WrittenVolume Run() {
    view_.TrackProgress([this] { return progress_; }, 0);
    view_.OnIdle = [this] { CheckUnchanged(); };
    OutputFile mesh(a_.output, OutputOptions{.dash_is_stdout = true});
    writers::BytesTo<OutputFile> bytes(mesh);
    const std::unique_ptr<VolumeSink> writer = writers::OpenVolumeFile(Settings(mesh), bytes);
    std::optional<VolumeQualityTap> tap;
    if (a_.quality) tap.emplace(*writer);
    const VolumeSummary summary = MeshTheVolume(tap ? static_cast<VolumeSink&>(*tap) : *writer);
    std::optional<OutputFile> csv;
    std::string quality;
    if (tap) {
      quality = QualityTable(tap->Tally(), tap->Names(), "quadmesh-export: ");
      if (a_.quality_csv) {
        csv.emplace(*a_.quality_csv);
        csv->Write(QualityCsv(tap->Tally(), tap->Names()));
      }
    }
    mesh.Seal();
    CheckUnchanged();
    // The quality CSV goes with the mesh or not at all.
    if (csv)
      CommitTogether({&mesh, &*csv});
    else
      mesh.Commit();
    view_.OnIdle = nullptr;
    return {summary, mesh.BytesWritten(), quality};
  }

 private:
  // A voxel the table leaves out is reported with the table's rows: the
  // nearest ones' lines.
  VolumeSummary MeshTheVolume(VolumeSink& writer) {
    try {
      return MeshVolume(placed_.voxels, Request(), writer, Progress());
    } catch (const EUnmatchedLabel& error) {
      throw std::runtime_error(UnmatchedLabelMessage(error, table_->labels));
    } catch (const EUnmatchedPixel& error) {
      throw std::runtime_error(UnmatchedPixelMessage(error, table_->colours));
    }
  }

  writers::VolumeFileSettings Settings(const OutputFile& mesh) const {
    writers::VolumeFileSettings settings;
    settings.format = a_.file.format;
    settings.compression = a_.file.compression;
    settings.appended_data = a_.file.appended_data;
    settings.binary = a_.file.binary;
    settings.property_arrays = a_.file.property_arrays;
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
    if (table_) request.table = &*table_->table;
    request.conforming = a_.volume_conforming;
    if (a_.volume_conforming == VolumeConforming::kHexahedra) {
      request.divide_pieces = DivideIntoHexahedra;
      request.divided_extra_bits = kHexSplitExtraBits;
    }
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
  const std::optional<VolumeMaterialTable>& table_;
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
  if (s.hexahedra > 0)
    std::fprintf(stderr, "quadmesh-export: %lld hexahedra, scaled Jacobian %.3f to %.3f\n",
                 static_cast<long long>(s.hexahedra), s.smallest_scaled_jacobian,
                 s.largest_scaled_jacobian);
  if (s.tetrahedra > 0)
    std::fprintf(stderr, "quadmesh-export: %lld tetrahedra, dihedral angles %.2f to %.2f degrees\n",
                 static_cast<long long>(s.tetrahedra), s.smallest_dihedral, s.largest_dihedral);
  if (s.cells == 0)
    std::fprintf(stderr, "quadmesh-export: warning: the mesh is empty: %s has no non-void voxel\n",
                 a.input.c_str());
  std::fputs(written.quality.c_str(), stderr);
}

}  // namespace

bool InputIsVolume(const ExportArguments& a) {
  return a.raw || (a.input != "-" && volumes::IsVolumeInput(a.input));
}

int RunVolumeExport(const ExportArguments& a, ConsoleView& view) {
  if (const std::string refusal = VolumeRefusal(a, VolumeTables::kTaken); !refusal.empty()) {
    std::fprintf(stderr, "quadmesh-export: %s\n", refusal.c_str());
    return kFailed;
  }
  std::optional<volumes::Volume> volume;
  std::optional<Placed> placed;
  std::optional<VolumeMaterialTable> table;
  if (const int status = Reported([&] {
        volumes::VolumeOptions options;
        if (a.raw) options.raw = volumes::ParseRawLayout(*a.raw);
        volume.emplace(volumes::LoadVolume(a.input, options));
        placed.emplace(Place(*volume, a));
        table = ReadVolumeTable(a, placed->voxels);
        return kWritten;
      });
      status != kWritten)
    return status;
  WrittenVolume written;
  const int status = Reported([&] {
    written = VolumeExport(a, *volume, *placed, table, view).Run();
    return kWritten;
  });
  view.EndProgress();
  if (status == kWritten) Report(a, *volume, *placed, written);
  return status;
}

}  // namespace quadmesh
