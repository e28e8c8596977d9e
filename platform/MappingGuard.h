#pragma once

#include <cstddef>
#include <cstdint>

namespace quadmesh {

// Turns a read past the end of a mapped file that shrank (SIGBUS) into zeros:
// the watched mapping is replaced by zero pages, marked damaged, and the read
// goes on. A bus error anywhere else keeps its usual effect.
class MappingGuard {
 public:
  // Returns a slot, or -1 when every slot is taken (the mapping is then unguarded).
  static int Watch(const std::uint8_t* begin, std::size_t size);
  static void Forget(int slot);
  static bool Damaged(int slot);
};

}  // namespace quadmesh
