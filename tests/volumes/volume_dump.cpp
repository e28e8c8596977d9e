// Prints what the volume readers read from a file, for the checks against
// other programs' writers (tests/readers/volume_readers_check.py):
//
//   volume_dump PATH [WxHxD:TYPE]
//
// prints "size W H D", "spacing X Y Z" and "origin X Y Z" (or "none"),
// "rgb 0|1", then every voxel's value, x fastest, one line. A file the
// readers refuse prints the message on stderr and exits with 1.
#include <cstdio>
#include <optional>
#include <string>

#include "volumes/Volume.h"
#include "volumes/VolumeError.h"

namespace {

void PrintTriple(const char* name, const std::optional<quadmesh::volumes::Volume::Triple>& t) {
  if (t)
    std::printf("%s %.17g %.17g %.17g\n", name, (*t)[0], (*t)[1], (*t)[2]);
  else
    std::printf("%s none\n", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: volume_dump PATH [WxHxD:TYPE]\n");
    return 2;
  }
  try {
    quadmesh::volumes::VolumeOptions options;
    if (argc == 3) options.raw = quadmesh::volumes::ParseRawLayout(argv[2]);
    const quadmesh::volumes::Volume volume = quadmesh::volumes::LoadVolume(argv[1], options);
    const quadmesh::VoxelSource& voxels = volume.Voxels();
    const auto& size = voxels.Extent();
    std::printf("size %lld %lld %lld\n", static_cast<long long>(size[0]),
                static_cast<long long>(size[1]), static_cast<long long>(size[2]));
    PrintTriple("spacing", volume.Spacing());
    PrintTriple("origin", volume.Origin());
    std::printf("rgb %d\n", voxels.IsRgb() ? 1 : 0);
    for (std::int64_t z = 0; z < size[2]; ++z)
      for (std::int64_t y = 0; y < size[1]; ++y)
        for (std::int64_t x = 0; x < size[0]; ++x)
          std::printf("%lld ", static_cast<long long>(voxels.At(x, y, z)));
    std::printf("\n");
  } catch (const quadmesh::volumes::VolumeError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
