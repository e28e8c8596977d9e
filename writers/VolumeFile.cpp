/*
 * Picks the volume writer for the settings' format and binds it to the output sink and spool
 * place, handing each writer only the settings its own format uses.
 */
#include "writers/VolumeFile.h"

#include <stdexcept>

#include "writers/VolumeExodus.h"
#include "writers/VolumeInp.h"
#include "writers/VolumeLegacy.h"
#include "writers/VolumeMsh.h"
#include "writers/VolumeVtu.h"

namespace quadmesh::writers {

std::unique_ptr<VolumeSink> OpenVolumeFile(const VolumeFileSettings& settings, ByteSink& out) {
  switch (settings.format) {
    case MeshFormat::kLegacy:
      return std::make_unique<VolumeLegacy>(out, settings.spools);
    case MeshFormat::kVtu:
      // Only .vtu takes the compression, appended-data and property-array settings; .msh alone
      // takes the binary flag.
      return std::make_unique<VolumeVtu>(out, settings.spools, settings.compression,
                                         settings.appended_data, settings.property_arrays);
    case MeshFormat::kMsh:
      return std::make_unique<VolumeMsh>(out, settings.spools, settings.binary);
    case MeshFormat::kInp:
      return std::make_unique<VolumeInp>(out, settings.spools);
    case MeshFormat::kExodus:
      return std::make_unique<VolumeExodus>(out, settings.spools);
  }
  // Reached only when settings.format matches none of the cases above, so a format with no writer
  // fails loudly instead of returning null.
  throw std::logic_error("no volume writer for a mesh format");
}

}  // namespace quadmesh::writers
