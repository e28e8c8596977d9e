/*
 * Takes the smallest of four estimates of the room left. Each source yields kUnknown (the largest
 * uint64) when it cannot be read or sets no limit, so a missing source never lowers the result.
 * With every source unknown, the result is the largest uint64.
 */
#include "platform/AvailableMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quadmesh {
namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The value of a "Name: N kB" line of /proc/meminfo, in bytes.
std::uint64_t MemInfoBytes(const char* name) {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return kUnknown;
  char line[256];
  std::uint64_t bytes = kUnknown;
  const std::size_t name_length = std::strlen(name);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    unsigned long long kib = 0;
    // The colon right after the name keeps a longer field that shares its prefix from matching.
    if (std::strncmp(line, name, name_length) == 0 && line[name_length] == ':' &&
        std::sscanf(line + name_length + 1, "%llu", &kib) == 1) {
      // For example, "MemAvailable: 2048 kB" gives 2097152.
      bytes = kib * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

// One number from a cgroup v2 file; "max" and missing files are no limit.
std::uint64_t CgroupValue(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return kUnknown;
  unsigned long long value = 0;
  const int read = std::fscanf(file, "%llu", &value);
  std::fclose(file);
  // "max" fails the number parse, so it reads as no limit.
  return read == 1 ? value : kUnknown;
}

std::uint64_t CgroupRoom() {
  const std::uint64_t limit = CgroupValue("/sys/fs/cgroup/memory.max");
  const std::uint64_t used = CgroupValue("/sys/fs/cgroup/memory.current");
  if (limit == kUnknown || used == kUnknown) return kUnknown;
  // Usage at or above the limit leaves 0 rather than wrapping around.
  return limit > used ? limit - used : 0;
}

std::uint64_t Limit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  return limit.rlim_cur;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  return std::min(
      {MemInfoBytes("MemAvailable"), CgroupRoom(), Limit(RLIMIT_AS), Limit(RLIMIT_DATA)});
}

}  // namespace quadmesh
