#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quadmesh {

// The kinds of boundary segment a mesh has (--boundaries): each tag names the
// pair of regions a segment separates, as "1/2" (two materials, by their
// numbers, the lower first), "1/void" (a material and the void: black pixels
// or the picture's border) or, when the picture's four sides are told apart,
// "1/left", "1/right", "1/top", "1/bottom". Tags are numbered 0..Count()-1 in
// the order they were added, which the census that builds them keeps sorted by
// pair.
class BoundaryTags {
 public:
  // The outer side of a segment: a material's number (1 and up), kVoid, or
  // one of the picture's sides. The sides sort before the void, and all of
  // them before the materials.
  static constexpr int kVoid = 0;
  static constexpr int kLeft = -4;
  static constexpr int kRight = -3;
  static constexpr int kTop = -2;
  static constexpr int kBottom = -1;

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

  // Whether the picture's sides are told apart (--boundaries=sides): then
  // the files also gather each side's segments, whatever material they bound.
  void SetNamedSides(bool named) { named_sides_ = named; }
  bool NamedSides() const { return named_sides_; }

  int Count() const { return static_cast<int>(tags_.size()); }
  const Tag& At(int tag) const { return tags_[static_cast<std::size_t>(tag)]; }
  const std::string& NameAt(int tag) const { return At(tag).name; }
  std::int64_t SegmentsAt(int tag) const { return At(tag).segments; }
  // Every segment of the mesh.
  std::int64_t Segments() const { return total_; }

  // The picture's sides as the files number them: 1 left, 2 right, 3 top,
  // 4 bottom; 0 for any other outer side.
  static constexpr int kSideCount = 4;
  static int SideNumber(int outer) { return outer < 0 ? outer - kLeft + 1 : 0; }
  // "left", "right", "top" or "bottom", by SideNumber.
  static std::string SideName(int side) { return OuterName(kLeft + side - 1); }

  // "void", "left" ... or the material's number: how `outer` reads in a name.
  static std::string OuterName(int outer) {
    switch (outer) {
      case kVoid:
        return "void";
      case kLeft:
        return "left";
      case kRight:
        return "right";
      case kTop:
        return "top";
      case kBottom:
        return "bottom";
      default:
        return std::to_string(outer);
    }
  }

 private:
  std::vector<Tag> tags_;
  std::int64_t total_ = 0;
  bool named_sides_ = false;
};

}  // namespace quadmesh
