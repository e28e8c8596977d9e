/*
 * Makes a GroupSizes of one group: 300 cells keep 255 in the byte and 45 in large_.
 */
#include "meshfiles/GroupSizes.h"

namespace quadmesh {

GroupSizes GroupSizes::One(std::int64_t cells) {
  GroupSizes sizes(1);
  if (cells >= kAside) {
    sizes.small_[0] = kAside;
    sizes.large_[0] = cells - kAside;
  } else {
    sizes.small_[0] = static_cast<std::uint8_t>(cells);
  }
  return sizes;
}

}  // namespace quadmesh
