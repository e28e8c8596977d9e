#pragma once

#include <cstdint>
#include <vector>

#include "core/Colour.h"

namespace quadmesh {

// A listed colour, how far it reaches and what a colour it reaches becomes.
struct ReachingColour {
  Colour colour;     // 0x00BBGGRR
  double tolerance;  // the largest RGB distance at which a colour still takes this one
  Colour label;      // 0 or more: what Nearest answers for it
};

// Finds, among listed colours each with its own tolerance, the nearest one
// whose tolerance reaches a given colour, so that a table of 100,000 colours
// costs not much more than a table of ten does.
//
// RGB is cut into cubes of 4 x 4 x 4 colours. The first colour asked in a
// cube finds, through a k-d tree of the list, the few listed colours that can
// be the answer anywhere in it (one farther from the cube than some colour
// reaching the whole cube is from its farthest corner cannot); later colours
// of the cube compare with those alone, and if they all have the same label
// and one reaches the whole cube, the cube's answer is that label whatever
// the colour. A cube that many listed colours could answer (wide tolerances
// far away) asks the tree each time. Each box of the tree keeps the largest
// tolerance inside it, so boxes whose colours cannot reach are skipped as
// well as those farther than the best so far.
//
// The cubes are filled as they are asked, so a const index is still not to be
// shared between threads.
class ColourIndex {
 public:
  explicit ColourIndex(const std::vector<ReachingColour>& listed);

  // The label of the nearest listed colour within its own tolerance of
  // `colour` (the first listed of equally near ones), or -1 for none.
  Colour Nearest(Colour colour) const;

  // The listed colour nearest to `colour` whatever its tolerance (the first
  // listed of equally near ones): what a colour no tolerance reaches is
  // closest to. For messages, so it searches the tree each time.
  struct Closest {
    std::int32_t place;             // in the list; -1 for an empty list
    Colour colour;                  // as listed
    std::int32_t squared_distance;  // in RGB, each channel 0..255
  };
  Closest ClosestListed(Colour colour) const;

 private:
  struct Point {
    std::uint8_t channel[3];
    std::int32_t place;  // in the list
    Colour label;
    // The largest squared distance it reaches: distances are whole numbers,
    // so this is the tolerance² of the plain rule, rounded down.
    std::int32_t reach;
  };
  struct Node {
    std::uint8_t low[3], high[3];  // the box of its points, per channel
    std::int32_t reach;            // the largest of its points'
    std::uint32_t begin, end;      // its points in points_
    std::uint32_t first_child;     // 0 for a leaf; the second child follows the first
  };
  // The listed colours that can answer within one cube, once asked.
  struct Cube {
    std::uint32_t begin;  // in candidates_; the label of a cube of one answer
    std::uint32_t count;  // or kUnseen, kCrowded, kOneLabel
  };

  void Build(std::uint32_t at, std::uint32_t begin, std::uint32_t end);
  template <bool kWithinReach>
  std::int32_t TreeNearest(const std::uint8_t query[3], std::int32_t hint) const;
  void Gather(std::uint32_t cube) const;
  std::int32_t Narrow(std::uint32_t begin, const std::uint8_t low[3], const std::uint8_t high[3],
                      std::int32_t limit) const;
  template <bool kWithinReach>
  void Consider(const Point& point, const std::uint8_t query[3], std::int32_t& best,
                std::int32_t& best_distance) const;

  std::vector<Point> points_;              // in the tree's order
  std::vector<Point> listed_;              // in the list's order
  std::vector<Node> nodes_;                // nodes_[0] is the root
  mutable std::vector<Cube> cubes_;        // by the channels' top six bits, blue highest
  mutable std::vector<Point> candidates_;  // the cubes' lists, one after the other
  mutable std::int32_t last_place_ = -1;   // the tree's first guess: neighbours are alike
};

}  // namespace quadmesh
