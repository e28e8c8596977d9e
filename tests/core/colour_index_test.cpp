// The snap of pixels to a table's colours through the index (cubes of colours
// and a k-d tree), against the plain rule read row by row: on random tables
// with ties, repeated colours, shared labels and tolerances of every size,
// every colour gets the row the plain rule gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/ColourIndex.h"
#include "core/ColourSnap.h"

namespace {

using quadmesh::Colour;
using quadmesh::ColourIndex;
using quadmesh::ColourSnap;
using quadmesh::ReachingColour;

double SquaredDistance(Colour a, Colour b) {
  double d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double channel = ((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
    d += channel * channel;
  }
  return d;
}

// The rule as the table states it: the nearest row within its own tolerance,
// the first listed of equally near ones; -1 for none. Without `within_tolerance`,
// the nearest row whatever its tolerance (the one a message names).
std::int32_t FirstNearestRow(const std::vector<ReachingColour>& rows, Colour colour,
                             bool within_tolerance = true) {
  std::int32_t best = -1;
  double best_distance = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const double d = SquaredDistance(colour, rows[row].colour);
    const bool reached = !within_tolerance || d <= rows[row].tolerance * rows[row].tolerance;
    if (reached && (best < 0 || d < best_distance)) {
      best = static_cast<std::int32_t>(row);
      best_distance = d;
    }
  }
  return best;
}

struct TableCase {
  const char* name;
  int rows;
  int step;  // channels are multiples of it: a coarse step gives ties and repeated colours
  std::vector<double> tolerances;  // each row takes one at random
  int labels;  // rows share this many labels (materials) in turn, besides one label a row
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<TableCase>& info) const {
    return info.param.name;
  }
};

Colour OnSteps(std::mt19937& random, int step) {
  std::uniform_int_distribution<int> channel(0, 255 / step);
  Colour colour = 0;
  for (int shift = 0; shift < 24; shift += 8)
    colour |= std::min(255, channel(random) * step) << shift;
  return colour;
}

// Each row labelled by its place (labels 0) or one of `labels` in turn.
std::vector<ReachingColour> RandomTable(const TableCase& c, int labels, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pick(0, c.tolerances.size() - 1);
  std::vector<ReachingColour> rows;
  for (int i = 0; i < c.rows; ++i) {
    Colour colour = 0;
    while (colour == 0) colour = OnSteps(random, c.step);  // black is never listed
    rows.push_back({colour, c.tolerances[pick(random)], labels == 0 ? i + 1 : i % labels + 1});
  }
  return rows;
}

// Colours to look up: on the table's steps and halfway between them (equally
// near several rows), and anywhere.
std::vector<Colour> RandomQueries(const TableCase& c, std::mt19937& random) {
  std::uniform_int_distribution<Colour> any(1, 0xFFFFFF);
  std::vector<Colour> queries;
  for (int i = 0; i < 3000; ++i) {
    const int kind = i % 3;
    Colour colour = kind == 0   ? OnSteps(random, c.step)
                    : kind == 1 ? OnSteps(random, std::max(1, c.step / 2))
                                : any(random);
    if (colour != 0) queries.push_back(colour);
  }
  return queries;
}

class ColourIndexAgainstRows : public ::testing::TestWithParam<TableCase> {};

// A colour no row reaches is an error naming the nearest row whatever the
// tolerances, and the smallest whole tolerance that would take it in there.
void ExpectUnmatchedNamingTheNearestRow(const ColourSnap& snap,
                                        const std::vector<ReachingColour>& rows, Colour colour) {
  try {
    snap.Map(colour, 1, 2);
    ADD_FAILURE() << "colour 0x" << std::hex << colour << " is matched";
  } catch (const quadmesh::EUnmatchedPixel& error) {
    const std::int32_t nearest = FirstNearestRow(rows, colour, false);
    ASSERT_EQ(error.Closest(), nearest) << "colour 0x" << std::hex << colour;
    if (nearest < 0) return;
    const double d = SquaredDistance(colour, rows[static_cast<std::size_t>(nearest)].colour);
    EXPECT_DOUBLE_EQ(error.Distance() * error.Distance(), d);
    const double needed = error.ToleranceNeeded();
    EXPECT_TRUE(d <= needed * needed && d > (needed - 1) * (needed - 1))
        << "tolerance " << needed << " for a squared distance " << d;
  }
}

// The index alone, its rows labelled one by one and sharing a few labels.
TEST_P(ColourIndexAgainstRows, FindsTheSameRowsLabel) {
  std::mt19937 random(20261216);
  for (int table = 0; table < 4; ++table) {
    const int labels = table % 2 == 0 ? 0 : GetParam().labels;
    const std::vector<ReachingColour> rows = RandomTable(GetParam(), labels, random);
    const ColourIndex index(rows);
    for (const Colour colour : RandomQueries(GetParam(), random)) {
      const std::int32_t row = FirstNearestRow(rows, colour);
      ASSERT_EQ(index.Nearest(colour), row < 0 ? -1 : rows[static_cast<std::size_t>(row)].label)
          << "table " << table << ", colour 0x" << std::hex << colour;
    }
  }
}

// The snap with its cache and last answer, as the scan calls it: each row
// written as its own colour, so the colour tells the row; an unmatched pixel
// is black with --unmatched void and an error without.
TEST_P(ColourIndexAgainstRows, SnapsToTheSameRow) {
  std::mt19937 random(1216);
  const std::vector<ReachingColour> rows = RandomTable(GetParam(), 0, random);
  std::vector<ColourSnap::Target> targets;
  for (std::size_t row = 0; row < rows.size(); ++row)
    targets.push_back({rows[row].colour, rows[row].tolerance, static_cast<Colour>(row + 1)});
  const ColourSnap to_void(targets, true, "table.txt");
  const ColourSnap to_error(targets, false, "table.txt");
  std::vector<Colour> queries = RandomQueries(GetParam(), random);
  const std::vector<Colour> again(queries.begin(), queries.begin() + 500);  // from the cache
  queries.insert(queries.end(), again.begin(), again.end());
  for (const Colour colour : queries) {
    const std::int32_t row = FirstNearestRow(rows, colour);
    ASSERT_EQ(to_void.Map(colour, 1, 2), row + 1) << "colour 0x" << std::hex << colour;
    if (row >= 0)
      ASSERT_EQ(to_error.Map(colour, 1, 2), row + 1) << "colour 0x" << std::hex << colour;
    else
      ExpectUnmatchedNamingTheNearestRow(to_error, rows, colour);
  }
  EXPECT_EQ(to_error.Map(quadmesh::kVoid, 0, 0), quadmesh::kVoid);  // black stays black
}

INSTANTIATE_TEST_SUITE_P(
    colour_index_test, ColourIndexAgainstRows,
    ::testing::Values(
        TableCase{"NoRows", 0, 1, {0}, 1}, TableCase{"TenRows", 10, 32, {0, 20, 64, 90}, 3},
        // Rows one leaf's worth and one more: the tree's first split.
        TableCase{"NineRowsOnACoarseGrid", 9, 64, {64, 110.85125168440814, 128}, 2},
        // 6³ places for 500 rows: the same colour listed many times with
        // different tolerances, and many colours equally near several rows.
        TableCase{
            "RepeatedColours", 500, 51, {0, 25.5, 51, 72.12489168102785, 88.33459118601274}, 4},
        TableCase{"ThousandsWithTies", 5000, 8, {0, 4, 8, 12, 16, 40}, 3},
        // Rows reaching every colour, so that whole cubes take one of few labels.
        TableCase{"AllReachEverything", 3000, 4, {442}, 2},
        // A few rows reach every colour: far boxes cannot be skipped for
        // distance, and cubes near nothing else have too many candidates.
        TableCase{"SomeReachEverything", 2000, 4, {0, 0, 0, 6, 442}, 2},
        TableCase{"ExactColoursOnly", 10000, 1, {0}, 7},
        // Tolerances not a whole distance, and a negative one (reaches as its size).
        TableCase{"OddTolerances", 3000, 2, {0.5, 1.4142135623730951, 2.9999999, 3, -5, 7.1}, 5}),
    CaseName());

}  // namespace
