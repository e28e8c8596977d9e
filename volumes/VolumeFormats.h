#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "volumes/StoredVolume.h"
#include "volumes/Volume.h"

namespace quadmesh::volumes {

// Reads one file of a format: its bytes, an opener for a data file its header
// names, the limits.
using VolumeDecoder = Volume (*)(const SourceBytes& file, const DataFileOpener& open,
                                 const VolumeOptions& options);

// One volume file format: what names, recognises and reads it. Adding a
// format is a row here plus its reader.
struct VolumeFormat {
  std::string_view key;                                // the fuzz target's kind: "nrrd"
  std::string_view name;                               // "NRRD"
  std::array<std::string_view, 3> extensions;          // lower case with the dot; unused ones empty
  bool (*sniff)(std::span<const std::uint8_t> bytes);  // its first bytes?
  VolumeDecoder decode;
};

std::span<const VolumeFormat> VolumeFormats();

// The row with that key, or null.
const VolumeFormat* VolumeFormatWithKey(std::string_view key);
// By the name's extension, in any case (".nii.gz" is NIfTI); null for others.
const VolumeFormat* VolumeFormatFromName(std::string_view path);
// By the first bytes; null when no format's.
const VolumeFormat* VolumeFormatFromSignature(std::span<const std::uint8_t> bytes);

// The readers, one a format (each in its own file).
Volume DecodeNpy(const SourceBytes& file, const DataFileOpener& open, const VolumeOptions& options);
Volume DecodeNrrd(const SourceBytes& file, const DataFileOpener& open,
                  const VolumeOptions& options);
Volume DecodeMetaImage(const SourceBytes& file, const DataFileOpener& open,
                       const VolumeOptions& options);
Volume DecodeNifti(const SourceBytes& file, const DataFileOpener& open,
                   const VolumeOptions& options);
Volume DecodeTiffStack(const SourceBytes& file, const DataFileOpener& open,
                       const VolumeOptions& options);

bool LooksLikeNpy(std::span<const std::uint8_t> bytes);
bool LooksLikeNrrd(std::span<const std::uint8_t> bytes);
bool LooksLikeMetaImage(std::span<const std::uint8_t> bytes);
bool LooksLikeNifti(std::span<const std::uint8_t> bytes);
bool LooksLikeTiff(std::span<const std::uint8_t> bytes);

}  // namespace quadmesh::volumes
