#include "core/Mesher.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/ColourPhases.h"
#include "core/ColourRanks.h"
#include "core/Defeature.h"
#include "core/MeshBoundaries.h"
#include "core/RefinedCells.h"
#include "core/SquareView.h"

namespace quadmesh {
namespace {

// Boundary tags are kept in memory, one a pair of neighbouring materials: the
// materials must stay few enough to bound them.
constexpr int kMostBoundaryMaterials = 65535;

// Labels wider than 24 bits cannot be numbered as colours are; a 32-bit
// source is checked whole before anything is scanned.
void CheckLabels(const PixelSource& pixels) {
  if (pixels.Kind() != PixelKind::kLabel32) return;
  for (std::int32_t y = 0; y < pixels.Height(); ++y)
    for (std::int32_t x = 0; x < pixels.Width(); ++x)
      if (pixels.At(x, y) < 0)
        throw std::runtime_error("The label at (" + std::to_string(x) + ", " + std::to_string(y) +
                                 ") is above 16777215, the largest label the mesher takes");
}

// One mesh: the walks over the picture, in order. The first counts the cells
// (and balances the tree), since the sink's header needs the count before the
// first cell; materials and boundaries may add walks before the header; the
// last writes. Progress runs over all of them as one total.
class Mesher {
 public:
  Mesher(const PixelSource& pixels, const MeshRequest& request, MeshSink& sink,
         const MeshProgress& progress)
      : request_(request.Normalised()),
        pixels_(pixels),
        square_(pixels,
                request_.side_exponent != 0 ? request_.side_exponent : SquareExponentFor(pixels)),
        sink_(sink),
        progress_(progress) {
    if (request_.snap != nullptr) square_.SnapTo(request_.snap);
  }

  MeshSummary Run() {
    if (square_.SideExponent() < 1 || square_.SideExponent() > 16)
      throw std::invalid_argument("the picture's square must have a side of 2 to 65536");
    CheckLabels(pixels_);
    area_ = square_.Side() * square_.Side();
    total_ = WalkCount() * area_;
    FindPhases();
    FillSmallRegions();
    NumberMaterials();
    RefinedCells refined(square_, request_.refinement, request_.boundaries.has_value());
    MeshHeader header{2, square_.SideExponent(), 0, request_.file};
    header.contents.picture_height = pixels_.Height();
    header.cells = refined.Count(Walk(), sink_.CountWalkCells(header));
    StartBoundaries(refined);
    CountMaterials(refined);
    header.contents.materials = materials_ ? &*materials_ : nullptr;
    header.contents.boundaries = boundaries_ ? &boundaries_->Tags() : nullptr;
    MeshFileSink& out = sink_.Begin(header);
    const auto on_leaf = [&](const Leaf& leaf) {
      refined.Write(leaf, out);
      if (boundaries_) boundaries_->Write(leaf, out);
      sink_.LeafDone(leaf);
    };
    const ScanTotals totals = Scan(square_, on_leaf, Walk(), refined.WriteScan());
    sink_.End();
    return Summary(totals, header.cells, refined);
  }

 private:
  bool NumbersColours() const {
    return request_.materials && !request_.material_table && request_.phases == 0;
  }
  // The solvers' formats file whole cells by material, so they need each
  // material's cells before the first arrives; cut pieces count themselves.
  bool CountsMaterials() const {
    const MeshFormat format = request_.file.format;
    return request_.materials && !request_.file.pieces &&
           (format == MeshFormat::kMsh || format == MeshFormat::kInp);
  }
  bool Defeatures() const { return request_.defeature.smallest > 1; }
  std::int64_t WalkCount() const {
    return 2 + (request_.phases > 0 ? 1 : 0) + (Defeatures() ? 1 : 0) + (NumbersColours() ? 1 : 0) +
           (CountsMaterials() ? 1 : 0) + (request_.boundaries && !CountsMaterials() ? 1 : 0);
  }

  // The picture's colours gathered, clustered into phases, and the phases
  // listed as the materials; from here on every walk reads the pixels as
  // their phases' colours, through a table, with no copy of the picture.
  void FindPhases() {
    if (request_.phases <= 0) return;
    if (request_.material_table)
      throw std::invalid_argument("phases are found without a material table, not with one");
    if (request_.phases > ColourPhases::kMostPhases)
      throw std::invalid_argument("at most " + std::to_string(ColourPhases::kMostPhases) +
                                  " phases can be found");
    const PixelKind kind = pixels_.Kind();
    if (kind != PixelKind::kBgr && kind != PixelKind::kRgb)
      throw std::invalid_argument("phases are found in a colour picture, not in labels");
    const auto progress = Walk();
    ColourHistogram histogram;
    for (std::int32_t y = 0; y < pixels_.Height(); ++y) {
      for (std::int32_t x = 0; x < pixels_.Width(); ++x) histogram.Add(pixels_.At(x, y));
      progress(std::int64_t{y + 1} * pixels_.Width());
    }
    phases_.emplace(ColourPhases::Of(histogram, request_.phases));
    request_.material_table = phases_->Listing();
    square_.PhasesTo(&*phases_);
  }

  // Small regions filled, as the walks would read the picture (snapped or
  // phased); the walks then read the filled values, which are colours or
  // labels as the picture's were.
  void FillSmallRegions() {
    if (!Defeatures()) return;
    const std::int32_t width = pixels_.Width(), height = pixels_.Height();
    const auto value = [&](std::int64_t x, std::int64_t y, std::int64_t) {
      return static_cast<std::uint32_t>(
          square_.Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
    };
    filled_ = Defeatured(value, {width, height, 1}, request_.defeature, defeatured_);
    Walk()(area_);
    const bool colours = pixels_.Kind() == PixelKind::kBgr || pixels_.Kind() == PixelKind::kRgb;
    // A colour r | g << 8 | b << 16 in 4 little-endian bytes is read as RGB.
    static_assert(std::endian::native == std::endian::little);
    pixels_ = PixelSource(filled_.data(), std::ptrdiff_t{4} * width, 4, width, height,
                          colours ? PixelKind::kRgb : PixelKind::kLabel32);
    square_ = SquareView(pixels_, square_.SideExponent());
  }

  // The progress of the next walk: its pixels after those of the walks before.
  std::function<void(std::int64_t)> Walk() {
    const std::int64_t before = walks_done_++ * area_;
    return [this, before](std::int64_t pixels) {
      // A walk's helpers may report again once a later walk has begun (the
      // balance's tick): the line stays where it got to.
      done_ = std::max(done_, before + pixels);
      if (progress_) progress_(done_, total_);
    };
  }

  // The colours numbered before anything is written: a walk that marks the
  // picture's colours, or the table's (whose snap the later walks see). The
  // cut pieces of a refined mesh keep their block's colour, so the plain walk
  // finds them all.
  void NumberMaterials() {
    if (!request_.materials) return;
    if (request_.material_table) {
      materials_ = Materials::Listed(*request_.material_table);
      return;
    }
    ColourRanks colours;
    ColourCensus census;
    Scan(
        square_,
        [&](const Leaf& cell) {
          colours.Insert(static_cast<std::uint32_t>(cell.colour));
          census.Add(cell);
        },
        Walk());
    materials_ = Materials::Numbered(std::move(colours));
    scattered_colours_ = census.Scattered(materials_->Count());
  }

  // Counted over the cells the write walk gives (split by the largest cell
  // and the balance), with its options; the boundary census rides along.
  void CountMaterials(const RefinedCells& refined) {
    if (!CountsMaterials()) return;
    Scan(
        square_,
        [&](const Leaf& cell) {
          materials_->CountCell(cell.colour);
          if (boundaries_) boundaries_->CountLeaf(cell);
        },
        Walk(), refined.WriteScan());
    if (boundaries_) boundaries_->EndCount();
  }

  // The census of the boundary segments, whose tags the header carries: a
  // walk of its own unless the materials' count walks the same leaves.
  void StartBoundaries(const RefinedCells& refined) {
    if (!request_.boundaries) return;
    if (materials_->Count() > kMostBoundaryMaterials)
      throw std::runtime_error("The picture has more than " +
                               std::to_string(kMostBoundaryMaterials) +
                               " distinct non-black colours: too many for --boundaries");
    boundaries_.emplace(square_, refined, *materials_, request_.refinement.conforming,
                        *request_.boundaries, pixels_.Width(), pixels_.Height());
    if (request_.file.format != MeshFormat::kInp) boundaries_->OmitOwners();
    if (!CountsMaterials()) boundaries_->Count(Walk());
  }

  MeshSummary Summary(const ScanTotals& totals, std::int64_t cells,
                      const RefinedCells& refined) const {
    MeshSummary summary;
    summary.pixels_visited = totals.pixels_visited;
    summary.cells = cells;
    summary.note = refined.Note();
    summary.scattered_colours = scattered_colours_;
    if (phases_) {
      summary.phases = phases_->Count();
      summary.note += ", " + std::to_string(summary.phases) + " phases";
    }
    if (Defeatures()) {
      summary.defeatured = defeatured_;
      summary.note += ", " + std::to_string(defeatured_.regions) + " small regions filled (" +
                      std::to_string(defeatured_.changed) + " pixels)";
    }
    if (boundaries_) {
      const BoundaryTags& tags = boundaries_->Tags();
      summary.boundary_segments = tags.Segments();
      summary.boundary_tags = tags.Count();
      summary.note += ", " + std::to_string(tags.Segments()) + " boundary lines of " +
                      std::to_string(tags.Count()) + " tags";
    }
    return summary;
  }

  MeshRequest request_;
  PixelSource pixels_;
  SquareView square_;
  MeshSink& sink_;
  const MeshProgress& progress_;
  std::int64_t area_ = 0;
  std::int64_t total_ = 0;
  std::int64_t walks_done_ = 0;
  std::int64_t done_ = 0;
  std::optional<Materials> materials_;
  std::optional<ScatteredColours> scattered_colours_;
  std::optional<MeshBoundaries> boundaries_;
  std::optional<ColourPhases> phases_;
  std::vector<std::uint32_t> filled_;  // the picture with small regions filled
  DefeatureSummary defeatured_;
};

}  // namespace

int SquareExponentFor(const PixelSource& pixels) {
  return PaddedSideExponent(pixels.Width(), pixels.Height());
}

MeshSummary Mesh(const PixelSource& pixels, const MeshRequest& request, MeshSink& sink,
                 const MeshProgress& progress) {
  return Mesher(pixels, request, sink, progress).Run();
}

}  // namespace quadmesh
