#pragma once

#include <cstddef>
#include <new>

namespace quadmesh {

// Memory for texts that may grow to hundreds of megabytes. Large blocks are
// mapped on their own, aligned for huge pages and marked for them: a fresh page
// costs a fault on its first touch, and 2 MiB pages mean 512 times fewer faults.
// Small blocks come from the ordinary heap.
void* AllocateLargeBuffer(std::size_t bytes);
void ReleaseLargeBuffer(void* block, std::size_t bytes) noexcept;

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { ReleaseLargeBuffer(block, n * sizeof(T)); }

  friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator&) { return true; }
};

}  // namespace quadmesh
