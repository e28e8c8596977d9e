#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quadmesh {

// The kinds of boundary segment a mesh has (--boundaries): each tag names the
// pair of regions a segment separates, as "1/2" (two materials, by their
// numbers, the lower first) or "1/void" (a material and the void: black pixels
// or the picture's border). Tags are numbered 0..Count()-1 in the order they
// were added, which the census that builds them keeps sorted by pair.
class BoundaryTags {
 public:
  // A material's number, or kVoid for the void side.
  static constexpr int kVoid = 0;

  struct Tag {
    int inner;  // the material the segment belongs to (the lower number of two)
    int outer;  // the other material, or kVoid
    std::string name;
    std::int64_t segments;  // how many segments of the mesh carry it
  };

  void Add(Tag tag) {
    total_ += tag.segments;
    tags_.push_back(std::move(tag));
  }

  int Count() const { return static_cast<int>(tags_.size()); }
  const Tag& At(int tag) const { return tags_[static_cast<std::size_t>(tag)]; }
  const std::string& NameAt(int tag) const { return At(tag).name; }
  std::int64_t SegmentsAt(int tag) const { return At(tag).segments; }
  // Every segment of the mesh.
  std::int64_t Segments() const { return total_; }

 private:
  std::vector<Tag> tags_;
  std::int64_t total_ = 0;
};

}  // namespace quadmesh
