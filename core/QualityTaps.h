#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/MeshFileOptions.h"
#include "core/QualityTally.h"
#include "core/VolumeSink.h"

namespace quadmesh {

// Taps between a mesher and its writer that pass every event on and measure
// each cell on the way (core/QualityTally.h). Each keeps the names of the
// materials it saw for the report, since the header's tables do not outlive
// the mesh.

// A picture's cells and pieces, by material (the table's or numbered
// colours' group with --materials, else the colour itself).
class PictureQualityTap : public MeshFileSink {
 public:
  PictureQualityTap(MeshFileSink& writer, const Materials* materials)
      : writer_(writer), materials_(materials) {}

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override;
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour) override;
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner) override {
    writer_.AddBoundary(x0, y0, x1, y1, tag, owner);
  }
  void Finish() override;
  std::int64_t Points() const override { return writer_.Points(); }

  const QualityTally& Tally() const { return tally_; }
  // The names of the tally's materials, known once Finish() has run.
  const std::map<std::int64_t, std::string>& Names() const { return names_; }

 private:
  std::int64_t MaterialOf(Colour colour) const;

  MeshFileSink& writer_;
  const Materials* materials_;
  QualityTally tally_;
  std::map<std::int64_t, std::string> names_;
};

// A volume's cells, measured in physical units (the header's spacing), by
// the material's place in the header. Keeps every point's coordinates (24
// bytes a point), since a cell may name any earlier point.
class VolumeQualityTap : public VolumeSink {
 public:
  explicit VolumeQualityTap(VolumeSink& writer) : writer_(writer) {}

  void Begin(const VolumeHeader& header) override;
  void AddPoint(const HalfVoxels& point) override;
  void AddCell(CellShape shape, const PointIndex* points, int material) override;
  void AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
               int cell_face) override {
    writer_.AddFace(shape, points, tag, cell, cell_face);
  }
  void End() override { writer_.End(); }

  const QualityTally& Tally() const { return tally_; }
  const std::map<std::int64_t, std::string>& Names() const { return names_; }

 private:
  VolumeSink& writer_;
  std::array<double, 3> scale_{1, 1, 1};  // physical units a point coordinate counts
  std::vector<QualityPoint3> points_;
  QualityTally tally_;
  std::map<std::int64_t, std::string> names_;
};

}  // namespace quadmesh
