#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/VolumeSink.h"
#include "writers/PropertyFields.h"
#include "writers/VolumeCoordinates.h"

namespace quadmesh::writers {

// What every volume mesh file writer shares: the events checked against the
// header and against each other before a format sees them, so that a wrong
// stream (a point index not given yet, a cell of a material the header does
// not have, a face of a cell still to come, counts that differ from the
// header's) is a std::logic_error naming the fault, never a broken file; and
// the header's placement checked once, a std::invalid_argument when its
// coordinates cannot be written. A format implements the protected hooks,
// which see checked events only.
//
// The events come as the mesher gives them: points already in the file's
// frame (the mesher flips rows for y_up and keeps each cell's volume
// positive), so the writers place them and nothing else. A cell's number is
// its place in the order cells came; every format keeps that order or
// numbers its elements by it, so that a face's owner is the same cell in
// every file.
class VolumeWriter : public VolumeSink {
 public:
  void Begin(const VolumeHeader& header) final;
  void AddPoint(const HalfVoxels& point) final;
  void AddCell(CellShape shape, const PointIndex* points, int material) final;
  void AddFace(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
               int cell_face) final;
  // Writes the rest of the file; the output is the caller's to commit once
  // End() has returned. A writer dropped before it leaves a part of a file.
  void End() final;

 protected:
  // `format` names the format in messages; `digits` is how many significant
  // digits its numbers keep (17, or 13 for Abaqus); `hexahedra_only` for a
  // format whose writer takes hexahedra and quadrilateral faces alone.
  VolumeWriter(std::string format, int digits, bool hexahedra_only);

  virtual void Open() = 0;
  virtual void Point(const HalfVoxels& point) = 0;
  virtual void Cell(CellShape shape, const PointIndex* points, int material) = 0;
  virtual void Face(CellShape shape, const PointIndex* points, int tag, std::int64_t cell,
                    int cell_face) = 0;
  virtual void Close() = 0;

  const VolumeHeader& Header() const { return header_; }
  std::int64_t Points() const { return points_; }
  std::int64_t Cells() const { return cells_; }
  std::int64_t Faces() const { return faces_; }
  std::int64_t FacesOf(int tag) const { return faces_of_tag_[static_cast<std::size_t>(tag)]; }
  // The material's number as the file's integer data holds it: whether every
  // id fits a signed 32-bit integer (else the arrays are unsigned).
  bool IdsFitInt32() const;
  // Each material's number and properties, for the properties' fields
  // (writers/PropertyFields.h).
  std::vector<NumberedProperties> NumberedMaterials() const;
  // Whether the faces are gathered by the box's sides too.
  bool NamedSides() const { return !header_.boundary_sides.empty(); }
  // The box's side a face of the tag lies on, 0 for none.
  int SideOf(int tag) const {
    return NamedSides() ? static_cast<int>(header_.boundary_sides[static_cast<std::size_t>(tag)])
                        : 0;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void CheckHeader(const VolumeHeader& header) const;
  void CheckPoints(const PointIndex* points, int count) const;
  void CheckStarted() const;

  std::string format_;
  int digits_;
  bool hexahedra_only_;
  enum class Stage { kNew, kOpen, kEnded } stage_ = Stage::kNew;
  VolumeHeader header_;
  std::int64_t points_ = 0;
  std::int64_t cells_ = 0;
  std::int64_t faces_ = 0;
  std::vector<std::int64_t> cells_of_material_;
  std::vector<std::int64_t> faces_of_tag_;
};

}  // namespace quadmesh::writers
