// One fuzz target for every picture reader: QUADMESH_FUZZ_KIND names the
// reader (a key of codecs/PictureReader.cpp's table: bmp, png, ...). Each input
// is decoded, its pixels read back so views into the input are walked too, and
// the format's stream extent finder walks it as the bytes a stream has given.
// QUADMESH_FUZZ_KIND=list prints the keys, one a line, for tools/test.sh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/ReadBack.h"
#include "pictures/PictureReader.h"

namespace {

const quadmesh::pictures::PictureFormat* format = nullptr;

[[noreturn]] void ListKinds(std::FILE* out, int status) {
  for (const quadmesh::pictures::PictureFormat& f : quadmesh::pictures::PictureFormats())
    std::fprintf(out, "%.*s\n", static_cast<int>(f.key.size()), f.key.data());
  std::exit(status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* kind = std::getenv("QUADMESH_FUZZ_KIND");
  if (kind != nullptr && std::string_view(kind) == "list") ListKinds(stdout, 0);
  format = kind != nullptr ? quadmesh::pictures::FormatWithKey(kind) : nullptr;
  if (format == nullptr) {
    std::fprintf(stderr, "Set QUADMESH_FUZZ_KIND to one of:\n");
    ListKinds(stderr, 2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  fuzz::ReadBack(format->decode(bytes, nullptr, fuzz::kFuzzLimits).bitmap);
  if (format->extent != nullptr) {
    // An answer that is not the end must ask for more than is held, or a
    // stream reader would wait for nothing.
    const quadmesh::StreamExtent extent = format->extent(bytes);
    if (!extent.known && extent.bytes <= size) std::abort();
  }
  return 0;
}
