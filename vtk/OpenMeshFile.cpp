/*
 * Chooses the mesh writer by format: a VtuStream for kVtu, and the legacy text MeshStream for any
 * other format.
 */
#include "vtk/MeshFileOptions.h"
#include "vtk/MeshStream.h"
#include "vtk/VtuStream.h"

namespace quadmesh {

std::unique_ptr<MeshFileSink> OpenMeshFile(OutputFile& file, std::int64_t cells, int side_exponent,
                                           const MeshFileOptions& options) {
  if (options.format == MeshFormat::kVtu)
    return std::make_unique<VtuStream>(file, cells, side_exponent, options);
  return std::make_unique<MeshStream>(file, cells, side_exponent, options);
}

}  // namespace quadmesh
