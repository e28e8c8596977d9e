#pragma once

#include <cstdint>

namespace quadmesh {

// How many bytes this process could still fill without pushing the machine into
// swap or past its own limits: the smallest of the kernel's estimate of memory
// available to new work (MemAvailable), the cgroup's room and the address-space
// and data limits (ulimit -v, ulimit -d). A decoder asks before it allocates a
// picture of several gigabytes, so that a picture the machine cannot hold is
// refused at once instead of ending the process halfway through.
std::uint64_t AvailableMemoryBytes();

}  // namespace quadmesh
