// One fuzz target for every volume reader: QUADMESH_FUZZ_KIND names a row of
// the volume format table (npy, nrrd, metaimage, nifti, tiffstack), or
// rawlayout for the --raw text. Each input is read as that format's file, a
// data file its header names being the input itself, and a grid of its
// voxels read back, so views into the input are walked too.
// QUADMESH_FUZZ_KIND=list prints the kinds, one a line, for tools/test.sh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/ReadBack.h"
#include "volumes/StoredVolume.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace {

constexpr std::string_view kRawLayout = "rawlayout";
const quadmesh::volumes::VolumeFormat* format = nullptr;

[[noreturn]] void ListKinds(std::FILE* out, int status) {
  for (const quadmesh::volumes::VolumeFormat& f : quadmesh::volumes::VolumeFormats())
    std::fprintf(out, "%.*s\n", static_cast<int>(f.key.size()), f.key.data());
  std::fprintf(out, "%.*s\n", static_cast<int>(kRawLayout.size()), kRawLayout.data());
  std::exit(status);
}

// Every voxel of small volumes; a grid of them, with the last row, column
// and slice, of larger ones.
void ReadBack(const quadmesh::VoxelSource& voxels) {
  volatile std::int64_t sink = 0;
  const auto& size = voxels.Extent();
  for (std::int64_t z = 0; z < size[2]; z = fuzz::NextLine(z, size[2]))
    for (std::int64_t y = 0; y < size[1]; y = fuzz::NextLine(y, size[1]))
      for (std::int64_t x = 0; x < size[0]; x = fuzz::NextLine(x, size[0]))
        sink = sink ^ voxels.At(x, y, z);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* kind = std::getenv("QUADMESH_FUZZ_KIND");
  if (kind != nullptr && std::string_view(kind) == "list") ListKinds(stdout, 0);
  if (kind != nullptr && std::string_view(kind) == kRawLayout) return 0;
  format = kind != nullptr ? quadmesh::volumes::VolumeFormatWithKey(kind) : nullptr;
  if (format == nullptr) {
    std::fprintf(stderr, "Set QUADMESH_FUZZ_KIND to one of:\n");
    ListKinds(stderr, 2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quadmesh::volumes;
  const std::span bytes(data, size);
  try {
    if (format == nullptr) {
      (void)ParseRawLayout(std::string_view(reinterpret_cast<const char*>(data), size));
      return 0;
    }
    const SourceBytes file{bytes, nullptr, "fuzz"};
    const DataFileOpener itself = [&](const std::string&) { return file; };
    VolumeOptions options;
    options.max_decoded_bytes = std::uint64_t{1} << 24;  // well under libFuzzer's memory limit
    ReadBack(format->decode(file, itself, options).Voxels());
  } catch (const VolumeError&) {
  }
  return 0;
}
