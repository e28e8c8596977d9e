#include "volumes/VolumeFormats.h"

#include "volumes/HeaderText.h"

namespace quadmesh::volumes {
namespace {

// The signatures come first: a file of several formats' names is read by its
// content. NIfTI's sniff also takes a gzip stream, so it goes last but TIFF.
constexpr VolumeFormat kFormats[] = {
    {"npy", "NumPy", {".npy"}, LooksLikeNpy, DecodeNpy},
    {"nrrd", "NRRD", {".nrrd", ".nhdr"}, LooksLikeNrrd, DecodeNrrd},
    {"metaimage", "MetaImage", {".mha", ".mhd"}, LooksLikeMetaImage, DecodeMetaImage},
    {"nifti", "NIfTI-1", {".nii", ".nii.gz"}, LooksLikeNifti, DecodeNifti},
    {"tiffstack", "TIFF", {".tif", ".tiff"}, LooksLikeTiff, DecodeTiffStack},
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::span<const VolumeFormat> VolumeFormats() { return kFormats; }

const VolumeFormat* VolumeFormatWithKey(std::string_view key) {
  for (const VolumeFormat& format : kFormats)
    if (format.key == key) return &format;
  return nullptr;
}

const VolumeFormat* VolumeFormatFromName(std::string_view path) {
  const std::string name = Lowered(path);
  for (const VolumeFormat& format : kFormats)
    for (const std::string_view extension : format.extensions)
      if (!extension.empty() && EndsWith(name, extension)) return &format;
  return nullptr;
}

const VolumeFormat* VolumeFormatFromSignature(std::span<const std::uint8_t> bytes) {
  for (const VolumeFormat& format : kFormats)
    if (format.sniff(bytes)) return &format;
  return nullptr;
}

}  // namespace quadmesh::volumes
