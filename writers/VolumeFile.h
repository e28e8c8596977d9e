#pragma once

#include <memory>

#include "core/MeshFileOptions.h"
#include "core/VolumeSink.h"
#include "writers/ByteSink.h"
#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// How a volume mesh file is written: its format and the format's own
// settings (those of other formats are ignored), and where its spool files go.
struct VolumeFileSettings {
  MeshFormat format = MeshFormat::kVtu;
  Compression compression = Compression::kZlib;  // .vtu
  bool appended_data = false;                    // .vtu: raw appended arrays
  bool binary = false;                           // .msh: the binary variant
  bool property_arrays = false;                  // .vtu: a table's properties as cell arrays
  SpoolPlace spools;                             // as the 2-D writers take it
};

// The writer of a volume mesh file on `out`: hand it the mesher's events
// (core/VolumeSink.h); its End() writes the rest of the file, after which the
// output is the caller's to commit (a writer dropped before End leaves a part
// of a file, for the caller to discard). Everything a file holds that waits
// for later events goes to spool files, never to memory. Event streams that
// contradict their header throw std::logic_error; a placement whose
// coordinates cannot be written throws std::invalid_argument at Begin.
//
// Formats: .vtk (writers/VolumeLegacy.h), .vtu (VolumeVtu.h), .msh
// (VolumeMsh.h), .inp (VolumeInp.h), .exo (VolumeExodus.h); each header says
// what its file holds.
std::unique_ptr<VolumeSink> OpenVolumeFile(const VolumeFileSettings& settings, ByteSink& out);

}  // namespace quadmesh::writers
