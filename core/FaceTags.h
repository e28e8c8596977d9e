#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/VolumeSink.h"

namespace quadmesh {

// The pair of regions a boundary face of a volume mesh separates: the owner's
// material (the lower number of two) and the other side: another material's
// number, kFaceVoid, or one of the box's sides.
struct FacePair {
  std::int64_t inner;
  std::int64_t outer;
  friend bool operator==(const FacePair&, const FacePair&) = default;
};

inline constexpr std::int64_t kFaceVoid = 0;

// The box's sides by the kernel's face numbers (core/FaceNeighbours.h): left
// (low x), right, top (the first row), bottom, front (the first slice), back.
// They are -6 to -1, so that they sort in that order, before the void and the
// materials, as the picture's sides do (core/BoundaryTags.h).
inline constexpr std::int64_t SideCode(int face) { return face - 6; }

// "void", "left" ... or the material's number: how `outer` reads in a name.
std::string FaceOuterName(std::int64_t outer,
                          const std::function<std::uint32_t(std::int64_t)>& id_of);

// The tags of a volume's boundary faces (--boundaries), built by a census:
// every face of the mesh is counted once by its pair, then Finish() numbers
// the tags in the order of their pairs (material, then left, right, top,
// bottom, front, back, void, then the other materials), as the header lists
// them. Only the pairs the mesh has are tags.
class FaceTags {
 public:
  using IdOf = std::function<std::uint32_t(std::int64_t)>;

  // The tags are held in memory and named in the header: a volume of more
  // pairs of neighbouring regions than this (a random label volume, say) is
  // refused, as a picture of more colours than --boundaries takes is.
  static constexpr std::size_t kMaxTags = std::size_t{1} << 20;

  explicit FaceTags(std::size_t max_tags = kMaxTags) : max_tags_(max_tags) {}

  // One face more of `pair`; before Finish(). Throws std::runtime_error when
  // the pair would be one more than the tags allowed.
  void Count(const FacePair& pair);
  // Numbers the tags; id_of gives a region value's material number (the
  // identity for label volumes), which must rise with the value.
  void Finish(const IdOf& id_of = {});

  int Size() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& Names() const { return names_; }
  // The box's side each tag lies on (kNone between two regions), by place.
  const std::vector<BoxSide>& Sides() const { return sides_; }
  std::int64_t FacesAt(int tag) const { return faces_[static_cast<std::size_t>(tag)]; }
  std::int64_t Faces() const { return total_; }
  // The place of a pair the census counted; throws std::logic_error for any
  // other (a face the writing walk finds that the census did not).
  int TagOf(const FacePair& pair) const;

 private:
  struct PairHash {
    std::size_t operator()(const FacePair& p) const {
      return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(p.inner) *
                                            0x9E3779B97F4A7C15ull ^
                                        static_cast<std::uint64_t>(p.outer));
    }
  };
  // Neighbouring faces mostly share a pair: the last one found is checked
  // before the table.
  std::int64_t& Slot(const FacePair& pair);

  std::unordered_map<FacePair, std::int64_t, PairHash> counts_;  // by pair: count, then place
  FacePair last_{-1, -1};
  std::int64_t* last_slot_ = nullptr;
  std::vector<std::string> names_;
  std::vector<BoxSide> sides_;
  std::vector<std::int64_t> faces_;
  std::int64_t total_ = 0;
  std::size_t max_tags_;
};

}  // namespace quadmesh
