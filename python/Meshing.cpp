#include "python/Meshing.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "arguments/InputRefusals.h"
#include "arguments/MaterialTable.h"
#include "arguments/SolverArguments.h"
#include "core/HexSplit.h"
#include "core/VolumeMesher.h"
#include "platform/OutputFile.h"
#include "platform/SpoolFolder.h"
#include "python/VolumeMaterials.h"
#include "writers/ByteSink.h"
#include "writers/LegacyStream.h"
#include "writers/MeshFormats.h"
#include "writers/VolumeFile.h"

namespace quadmesh::python {
namespace {

// How messages name the array, where the command names its input file.
constexpr const char* kArrayName = "the array";

void Refuse(const std::string& complaint) {
  if (!complaint.empty()) throw std::domain_error(complaint);
}

// The materials of one picture mesh and what the request points to: a table's
// rows and snap, or a label picture's labels; none asked: the colours numbered.
class PictureMaterials {
 public:
  PictureMaterials(const ArrayLayout& layout, const ArraySource& source, const CallOptions& options,
                   bool always)
      : options_(options) {
    const ExportArguments& a = options.arguments;
    if (!source.is_rgb) {
      if (a.material_table)
        throw std::domain_error(
            "a material table lists colours: it applies to RGB arrays, not to label arrays, "
            "whose labels are their materials");
      // Every label is checked; the table of labels only where materials are asked.
      std::vector<std::uint32_t> labels = CheckedLabels(layout);
      // With phases the mesher refuses labels, as it refuses a label file's.
      if ((always || a.materials) && a.phases == 0) labels_ = LabelMaterials(labels);
    } else if (a.material_table) {
      ReadRows();
    }
  }

  void Into(MeshRequest& request, bool always) {
    if (always) request.materials = true;
    if (labels_) {
      request.materials = true;
      request.material_table = *labels_;
    } else if (!rows_.empty()) {
      request.material_table = MaterialsOfTable(rows_);
      request.snap = &*snap_;
    }
  }

  // A pixel the table leaves out, reported with the table's rows.
  std::string UnmatchedMessage(const EUnmatchedPixel& error) const {
    return UnmatchedPixelMessage(error, rows_);
  }

 private:
  void ReadRows() {
    const ExportArguments& a = options_.arguments;
    const std::string source = options_.table_text ? std::string("the material table")
                                                   : TableSourceName(*a.material_table);
    MaterialTableRead read = options_.table_text ? ParseMaterialTable(*options_.table_text, source)
                                                 : ReadMaterialTable(*a.material_table);
    if (!read.error.empty()) throw std::domain_error(read.error);
    rows_ = std::move(read.rows);
    snap_.emplace(SnapOfTable(rows_, a.unmatched_void, source));
  }

  const CallOptions& options_;
  std::optional<std::vector<MaterialEntry>> labels_;
  std::vector<MaterialRow> rows_;
  std::optional<ColourSnap> snap_;
};

MeshRequest PictureRequest(const ExportArguments& a, const PixelSource& pixels) {
  Refuse(PictureRefusal(a, kArrayName));
  MeshRequest request;
  request.refinement = a.refinement;
  request.materials = a.materials;
  request.boundaries = a.boundaries;
  request.file = a.file;
  request.phases = a.phases;
  request.defeature = a.defeature;
  Refuse(CheckPlacement(a, SquareExponentFor(pixels)));
  return request;
}

template <class Sink>
MeshSummary MeshWith(const ArrayLayout& layout, const ArraySource& source,
                     const CallOptions& options, bool always_materials, Sink& sink,
                     const MeshProgress& progress) {
  MeshRequest request = PictureRequest(options.arguments, source.pixels);
  PictureMaterials materials(layout, source, options, always_materials);
  materials.Into(request, always_materials);
  try {
    return Mesh(source.pixels, request, sink, progress);
  } catch (const EUnmatchedPixel& error) {
    throw std::domain_error(materials.UnmatchedMessage(error));
  }
}

// A conforming all-hexahedral volume: each leaf's tetrahedra, four hexahedra
// each. The buffer swapped out keeps the tetrahedra until the next leaf
// reuses it, so that no leaf allocates.
void DivideIntoHexahedra(std::vector<VolumePiece>& pieces) {
  thread_local std::vector<VolumePiece> hexahedra;
  hexahedra.clear();
  SplitIntoHexahedra(pieces, hexahedra);
  pieces.swap(hexahedra);
}

// The volume's request; its options were checked by VolumeTableOf.
VolumeRequest VolumeRequestOf(const ExportArguments& a,
                              const std::optional<VolumeMaterials>& table) {
  VolumeRequest request;
  request.largest_level = a.refinement.largest_level;
  request.y_up = a.file.y_up;
  for (int axis = 0; axis < 3; ++axis) {
    const auto i = static_cast<std::size_t>(axis);
    if (!a.pixel_size_given.empty())
      request.spacing[i] = a.pixel_size_given[a.pixel_size_given.size() == 3 ? i : 0];
    if (a.origin_given.size() == 3) request.origin[i] = a.origin_given[i];
  }
  request.balance = a.volume_balance;
  request.boundaries = a.boundaries;
  if (table) request.table = &*table->table;
  request.conforming = a.volume_conforming;
  if (a.volume_conforming == VolumeConforming::kHexahedra) {
    request.divide_pieces = DivideIntoHexahedra;
    request.divided_extra_bits = kHexSplitExtraBits;
  }
  request.phases = a.phases;
  request.defeature = a.defeature;
  return request;
}

// The volume's table, read once its options are known to fit a volume.
std::optional<VolumeMaterials> VolumeTableOf(const CallOptions& options,
                                             const ArraySource& source) {
  const ExportArguments& a = options.arguments;
  Refuse(VolumeRefusal(a, VolumeTables::kTaken));
  return ReadVolumeMaterials(a.material_table, options.table_text, source.is_rgb, a.unmatched_void);
}

// Meshes the volume into `sink`; a voxel the table leaves out is reported
// with the table's rows.
VolumeSummary MeshVolumeInto(const ArrayLayout& layout, const ArraySource& source,
                             const CallOptions& options, VolumeSink& sink,
                             const MeshProgress& progress) {
  const std::optional<VolumeMaterials> table = VolumeTableOf(options, source);
  const VolumeRequest request = VolumeRequestOf(options.arguments, table);
  CheckVolumeLabels(layout);
  try {
    return MeshVolume(source.voxels, request, sink, progress);
  } catch (const EUnmatchedLabel& error) {
    throw std::domain_error(table->UnmatchedMessage(error));
  } catch (const EUnmatchedPixel& error) {
    throw std::domain_error(table->UnmatchedMessage(error));
  }
}

// The mesher's events to the format's writer over the output file (opened
// once the header tells what the mesh holds).
class FileSink final : public MeshSink {
 public:
  explicit FileSink(OutputFile& file) : file_(file), bytes_(file) {}

  // The legacy text's points measured, so that its cells go out beside them.
  CellSink* CountWalkCells(const MeshHeader& header) override {
    if (!file_.WritesAhead()) return nullptr;
    points_ = writers::PointsTextSize::For(header.contents, header.side_exponent);
    return points_ ? &*points_ : nullptr;
  }
  MeshFileSink& Begin(const MeshHeader& header) override {
    MeshFileOptions contents = header.contents;
    if (points_ && points_->Cells() == header.cells) {
      contents.points_text = points_->Bytes();
      contents.points_text_marks = &points_->Marks();
    }
    writer_ = writers::OpenMeshFile(bytes_, {file_.Path(), SpoolFolderFor(file_.Path())},
                                    header.cells, header.side_exponent, contents);
    return *writer_;
  }
  void End() override { writer_->Finish(); }

 private:
  OutputFile& file_;
  writers::BytesTo<OutputFile> bytes_;  // outlives the writer, which writes through it
  std::optional<writers::PointsTextSize> points_;
  std::unique_ptr<MeshFileSink> writer_;
};

std::int64_t WriteVolume(const ArrayLayout& layout, const ArraySource& source,
                         const CallOptions& options, const MeshProgress& progress) {
  const ExportArguments& a = options.arguments;
  Refuse(VolumeRefusal(a, VolumeTables::kTaken));
  OutputFile file(a.output);
  writers::BytesTo<OutputFile> bytes(file);
  writers::VolumeFileSettings settings;
  settings.format = a.file.format;
  settings.compression = a.file.compression;
  settings.appended_data = a.file.appended_data;
  settings.binary = a.file.binary;
  settings.property_arrays = a.file.property_arrays;
  settings.spools = {file.Path(), SpoolFolderFor(file.Path())};
  const std::unique_ptr<VolumeSink> writer = writers::OpenVolumeFile(settings, bytes);
  const VolumeSummary summary = MeshVolumeInto(layout, source, options, *writer, progress);
  file.Commit();
  return summary.cells;
}

}  // namespace

CallOptions ParseOptions(const std::vector<std::string>& words,
                         std::optional<std::string> table_text) {
  ParsedArguments parsed = ParseExportArguments(words);
  Refuse(parsed.error);
  return {std::move(parsed.arguments), std::move(table_text)};
}

MeshArrays MeshPicture(const ArrayLayout& layout, const ArraySource& source,
                       const CallOptions& options, const MeshProgress& progress) {
  MeshArraysSink sink;
  MeshWith(layout, source, options, true, sink, progress);
  return sink.Take();
}

VolumeArrays MeshVolumeArray(const ArrayLayout& layout, const ArraySource& source,
                             const CallOptions& options, const MeshProgress& progress) {
  const ExportArguments& a = options.arguments;
  VolumeArraysSink sink(a.volume_conforming == VolumeConforming::kNone, a.file.property_arrays);
  MeshVolumeInto(layout, source, options, sink, progress);
  return sink.Take();
}

std::int64_t WriteMesh(const ArrayLayout& layout, const ArraySource& source,
                       const CallOptions& options, const MeshProgress& progress) {
  if (source.is_volume) return WriteVolume(layout, source, options, progress);
  OutputFile file(options.arguments.output);
  FileSink sink(file);
  const MeshSummary summary = MeshWith(layout, source, options, false, sink, progress);
  file.Commit();
  return summary.cells;
}

}  // namespace quadmesh::python
