#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/BorderNaming.h"
#include "core/ColourSnap.h"
#include "core/Defeature.h"
#include "core/Materials.h"
#include "core/MeshFileOptions.h"
#include "core/MeshRefinement.h"

namespace quadmesh {

// What a caller asks of one mesh: where the picture lies, how the tree is
// refined, materials and boundaries, and the file settings that travel with
// the mesh to its sink. Options imply each other only in Normalised().
struct MeshRequest {
  // The square of side 2^side_exponent the picture lies in, at its top-left;
  // 0: the smallest square that holds the picture.
  int side_exponent = 0;
  MeshRefinement refinement;  // largest cell, balance, conforming cuts
  bool materials = false;     // each cell's material from its colour (or label)
  // The materials a table lists; none: the distinct values numbered.
  std::optional<std::vector<MaterialEntry>> material_table;
  // The pixels seen snapped to a table's colours (the caller's; must outlive the call).
  const ColourSnap* snap = nullptr;
  // The picture's colours clustered into this many phases (1..64), each a
  // material (core/ColourPhases.h); 0: the colours as they are.
  int phases = 0;
  // Regions smaller than this filled with what surrounds them, after the
  // phases or the table's snap (core/Defeature.h).
  DefeatureRequest defeature;
  std::optional<BorderNaming> boundaries;  // boundary segments between regions
  MeshFileOptions file;                    // the file's own settings, passed to the sink

  // The request with what its options imply: a table, phases or boundaries
  // imply materials; conforming cuts imply edge balance, cut pieces and shared
  // points; boundaries imply shared points (the lines' ends are the cells'
  // corners).
  MeshRequest Normalised() const {
    MeshRequest request = *this;
    if (request.material_table || request.boundaries || request.phases > 0)
      request.materials = true;
    if (request.refinement.conforming != ConformingKind::kNone) {
      if (request.refinement.balance == BalanceKind::kNone)
        request.refinement.balance = BalanceKind::kEdges;
      request.file.pieces = true;
      request.file.shared_points = true;
    }
    if (request.boundaries) request.file.shared_points = true;
    return request;
  }
};

}  // namespace quadmesh
