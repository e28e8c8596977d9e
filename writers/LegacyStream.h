#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Colour.h"
#include "core/CornerNumbering.h"
#include "core/MeshFileOptions.h"
#include "writers/ByteSink.h"
#include "writers/PlacedText.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

class QuadCellsAhead;
class PointLinesThreads;

// The legacy file's points' text for cells of four points of their own,
// measured in the count walk, cell by cell as the write walk will write them:
// it gives the place of the sections that follow the points, which a second
// thread can then write while the scan writes the points.
class PointsTextSize final : public CellSink {
 public:
  // None when the points are not written cell by cell in whole pixels (shared
  // points, another format, a placement in physical units).
  static std::optional<PointsTextSize> For(const MeshFileOptions& options, int side_exponent);

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override;
  std::int64_t Bytes() const { return bytes_; }
  std::int64_t Cells() const { return cells_; }
  // The bytes before every PointLinesThreads::kCellsPerBatch cells.
  const std::vector<std::int64_t>& Marks() const { return marks_; }

 private:
  PointsTextSize(bool y_up, std::int64_t flip_height) : y_up_(y_up), flip_height_(flip_height) {}

  bool y_up_;
  std::int64_t flip_height_;
  std::int64_t bytes_ = 0;
  std::int64_t cells_ = 0;
  std::vector<std::int64_t> marks_;
};

// The legacy mesh file written straight to its output while the scan runs, for
// exports with no window to show the text in: nothing of the file sits in
// memory. The number of cells must be known up front (CountCells), since the
// POINTS line precedes the points. With shared points their number is known
// only at the end: points and cells then wait in spool files on the disk.
class LegacyStream : public MeshFileSink {
 public:
  LegacyStream(ByteSink& file, const SpoolPlace& spools, std::int64_t cells, int side_exponent,
               const MeshFileOptions& options);
  ~LegacyStream() override;
  LegacyStream(const LegacyStream&) = delete;
  LegacyStream& operator=(const LegacyStream&) = delete;

  void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               Colour colour) override;
  void AddPiece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                const Corner* corners, int count, Colour colour) override;
  // A line cell, written after the area cells.
  void AddBoundary(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag,
                   const SegmentOwner& owner) override;

  // The sections after the points; throws if the cells written were not the cells announced.
  void Finish() override;
  std::int64_t Points() const override;

 private:
  void AddSharedCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  void PutSharedCell(const Corner* corners, int count);
  // The point index of a corner (in the numbering's units); a new point's line
  // goes to `points`, which it advances.
  std::int64_t NumberCorner(const Corner& corner, char*& points);
  void WriteFieldData();
  void WriteBoundaryData();
  void RepeatLine(std::string_view text, std::int64_t count);
  void Line(std::string_view text);
  void StartCellsAhead(std::int64_t cells);
  // Room in the sink for one cell's point lines; EndPoints hands them over.
  char* PointsRoom(std::size_t size);
  void EndPoints();
  void WriteCells();
  void WriteCellTypes();
  void WriteCellData();
  void WriteCellColours();
  void WriteMaterials();
  // The colours wait for the cell data: for --cell-colors, or for --materials.
  bool KeepsColours() const;
  char* PutPlacedCornerLines(char* out, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                             std::int64_t y1) const;

  ByteSink& file_;
  std::int64_t announced_;
  std::int64_t written_ = 0;
  std::int64_t flip_height_;  // y_up: y' = flip_height_ - y
  MeshFileOptions options_;
  PlacedCoordinates placed_;  // in half pixels for pieces
  const char* point_type_;    // "float", or "double" where a float cannot hold the points
  std::vector<Colour> colours_;
  std::string pending_;
  // Cells of their own points: their lines are formatted in the sink's room,
  // a block at a time.
  char* points_at_ = nullptr;
  char* points_room_end_ = nullptr;
  // Their points measured: the sections after the points are written ahead,
  // from where the points will end.
  std::unique_ptr<QuadCellsAhead> ahead_;
  // And the points' lines are formatted and written by threads of their own.
  std::unique_ptr<PointLinesThreads> points_threads_;
  std::uint64_t points_end_ = 0;
  // Shared points only.
  std::optional<CornerNumbering> numbering_;
  std::optional<SpoolFile> points_;
  std::optional<SpoolFile> connectivity_;
  // Pieces only: each cell's type, and the numbers its connectivity lines hold.
  std::optional<SpoolFile> types_;
  std::int64_t connectivity_size_ = 0;
  // Boundaries only: the lines' connectivity lines and their "boundary" values.
  std::optional<SpoolFile> lines_;
  std::optional<SpoolFile> line_tags_;
  std::optional<SpoolFile> line_sides_;  // and their "side" values, with the sides told apart
  std::int64_t line_count_ = 0;
};

}  // namespace quadmesh::writers
