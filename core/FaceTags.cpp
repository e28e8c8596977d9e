/*
 * Counts a volume mesh's boundary faces by the pair of regions each face separates, then turns
 * those counts into numbered, named tags. Count() must come first, for every face, and feeds a
 * hash map through Slot(), which remembers the last pair's entry. Finish() then sorts the pairs
 * and writes each pair's tag number over its count in the same map, while keeping the counts in
 * faces_. TagOf() reads that number afterwards, so it is only meaningful after Finish().
 */
#include "core/FaceTags.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace quadmesh {

namespace {

std::uint32_t IdentityId(std::int64_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

std::string FaceOuterName(std::int64_t outer, const FaceTags::IdOf& id_of) {
  static const char* const kSides[] = {"left", "right", "top", "bottom", "front", "back"};
  if (outer == kFaceVoid) return "void";
  // SideCode(0) is -6, so codes -6 to -1 index kSides 0 to 5: -4, for example, reads "top".
  if (outer < 0 && outer >= SideCode(0)) return kSides[outer - SideCode(0)];
  return std::to_string(id_of ? id_of(outer) : IdentityId(outer));
}

std::int64_t& FaceTags::Slot(const FacePair& pair) {
  // A repeat of the previous pair skips the hash lookup entirely.
  if (last_slot_ == nullptr || !(pair == last_)) {
    auto found = counts_.find(pair);
    if (found == counts_.end()) {
      // Only a pair not yet in the table can hit the limit; further faces of known pairs still
      // count.
      if (counts_.size() == max_tags_)
        throw std::runtime_error("The volume has more than " + std::to_string(max_tags_) +
                                 " pairs of neighbouring regions: too many boundary tags for "
                                 "--boundaries");
      found = counts_.emplace(pair, 0).first;
    }
    last_ = pair;
    last_slot_ = &found->second;  // node-based: the address stays while others come
  }
  return *last_slot_;
}

void FaceTags::Count(const FacePair& pair) {
  ++Slot(pair);
  ++total_;
}

void FaceTags::Finish(const IdOf& id_of) {
  const auto id = [&](std::int64_t value) { return id_of ? id_of(value) : IdentityId(value); };
  // A side or the void keeps its code (below every material's number).
  const auto order = [&](const FacePair& pair) {
    // Sides (-6 to -1) and the void (0) sort by their raw codes; only a material's value goes
    // through id.
    return std::make_tuple(id(pair.inner), pair.outer <= kFaceVoid
                                               ? pair.outer
                                               : static_cast<std::int64_t>(id(pair.outer)));
  };
  std::vector<std::pair<FacePair, std::int64_t>> pairs(counts_.begin(), counts_.end());
  std::sort(pairs.begin(), pairs.end(),
            [&](const auto& a, const auto& b) { return order(a.first) < order(b.first); });
  names_.clear();
  faces_.clear();
  sides_.clear();
  for (const auto& [pair, faces] : pairs) {
    // From here the map holds each pair's tag number instead of its face count.
    counts_[pair] = static_cast<std::int64_t>(names_.size());
    names_.push_back(std::to_string(id(pair.inner)) + "/" + FaceOuterName(pair.outer, id_of));
    faces_.push_back(faces);
    const bool on_side = pair.outer < kFaceVoid && pair.outer >= SideCode(0);
    // Side codes -6 to -1 become BoxSide values 1 to 6, in kSides' order.
    sides_.push_back(on_side ? static_cast<BoxSide>(pair.outer - SideCode(0) + 1) : BoxSide::kNone);
  }
  // The cached slot now points at a tag number rather than a count, so the cache is dropped.
  last_slot_ = nullptr;
}

int FaceTags::TagOf(const FacePair& pair) const {
  const auto it = counts_.find(pair);
  if (it == counts_.end())
    throw std::logic_error("a boundary face of a pair the census did not count");
  return static_cast<int>(it->second);
}

}  // namespace quadmesh
