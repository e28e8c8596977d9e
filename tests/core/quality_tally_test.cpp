// The quality report's running figures: aspect ratios and angles of shapes
// known by hand (1 for each kind's ideal cell, infinity for a flat one), the
// exact median of counted values (odd and even counts, none, and the cap on
// distinct values), and cells kept apart by material and kind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/CellQuality.h"
#include "core/QualityReport.h"
#include "core/QualityTally.h"
#include "tests/support/Cases.h"

namespace {

using quadmesh::CellShape;
using quadmesh::QualityPoint2;
using quadmesh::QualityPoint3;
using test_support::PrintTo;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(AspectRatio, KnownShapes) {
  const double h = std::sqrt(3.0) / 2;
  EXPECT_NEAR(quadmesh::TriangleAspectRatio({{{0, 0}, {1, 0}, {0.5, h}}}), 1, 1e-12);
  // Right isosceles: sqrt(2) * (2 + sqrt(2)) / (4 sqrt(3) / 2).
  EXPECT_NEAR(quadmesh::TriangleAspectRatio({{{0, 0}, {1, 0}, {0, 1}}}),
              std::sqrt(2.0) * (2 + std::sqrt(2.0)) / (2 * std::sqrt(3.0)), 1e-12);
  EXPECT_EQ(quadmesh::TriangleAspectRatio({{{0, 0}, {1, 0}, {2, 0}}}), kInfinity);
  EXPECT_NEAR(quadmesh::QuadAspectRatio({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), 1, 1e-12);
  EXPECT_NEAR(quadmesh::QuadAspectRatio({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}), 1.5, 1e-12);
  const double r = 1 / std::sqrt(2.0);
  EXPECT_NEAR(quadmesh::TetrahedronAspectRatio({{{-1, 0, -r}, {1, 0, -r}, {0, 1, r}, {0, -1, r}}}),
              1, 1e-12);
  EXPECT_EQ(quadmesh::TetrahedronAspectRatio({{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}),
            kInfinity);  // inside out
  EXPECT_NEAR(quadmesh::HexahedronAspectRatio({{{0, 0, 0},
                                                {1, 0, 0},
                                                {1, 2, 0},
                                                {0, 2, 0},
                                                {0, 0, 3},
                                                {1, 0, 3},
                                                {1, 2, 3},
                                                {0, 2, 3}}}),
              3, 1e-12);
}

TEST(TriangleAngles, RightTriangleAndFlatOne) {
  const quadmesh::DihedralRange right = quadmesh::TriangleAngles({{{0, 0}, {1, 0}, {0, 1}}});
  EXPECT_NEAR(right.smallest, 45, 1e-12);
  EXPECT_NEAR(right.largest, 90, 1e-12);
  const quadmesh::DihedralRange flat = quadmesh::TriangleAngles({{{0, 0}, {1, 0}, {1, 0}}});
  EXPECT_EQ(flat.smallest, 0);
  EXPECT_EQ(flat.largest, 180);
}

struct MedianCase {
  const char* name;
  std::vector<double> values;
  double median;
};

class MedianOf : public testing::TestWithParam<MedianCase> {};

TEST_P(MedianOf, CountedValues) {
  quadmesh::ValueCounts counts;
  for (const double v : GetParam().values) counts.Add(v);
  EXPECT_DOUBLE_EQ(counts.Median(), GetParam().median);
}

INSTANTIATE_TEST_SUITE_P(
    quality_tally_test, MedianOf,
    testing::Values(MedianCase{"one", {3}, 3}, MedianCase{"odd", {5, 1, 3}, 3},
                    MedianCase{"even", {4, 1, 3, 2}, 2.5}, MedianCase{"repeated", {1, 1, 1, 7}, 1},
                    MedianCase{"two_values", {0.1, 0.7, 0.7, 0.1, 0.7}, 0.7},
                    // Kept at full precision, not rounded to float.
                    MedianCase{"full_precision", {1.0000000001}, 1.0000000001}),
    test_support::CaseName());

TEST(ValueCounts, EmptyHasNoMedian) { EXPECT_TRUE(std::isnan(quadmesh::ValueCounts().Median())); }

TEST(ValueCounts, BeyondTheCapCountsTheNearestValue) {
  quadmesh::ValueCounts counts;
  const auto cap = static_cast<int>(quadmesh::ValueCounts::kMostDistinct);
  for (int i = 0; i < cap; ++i) counts.Add(i);
  // Far above every counted value: each goes to the largest, cap - 1; the
  // median moves up into the counted values, never to one never seen.
  for (int i = 0; i < cap; ++i) counts.Add(10.0 * cap + i);
  EXPECT_DOUBLE_EQ(counts.Median(), cap - 1);
}

TEST(QualityTally, KeepsMaterialsAndKindsApart) {
  quadmesh::QualityTally tally;
  tally.AddQuad(2, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
  tally.AddTriangle(2, {{{0, 0}, {1, 0}, {0, 1}}});
  tally.AddQuad(1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  tally.AddQuad(2, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const std::array<QualityPoint3, 5> pyramid{
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}}};
  tally.AddVolumeCell(1, CellShape::kPyramid, pyramid.data());
  const auto& figures = tally.Figures();
  ASSERT_EQ(figures.size(), 4u);
  const quadmesh::KindQuality& quads = figures.at({2, CellShape::kQuad});
  EXPECT_EQ(quads.cells, 2);
  EXPECT_DOUBLE_EQ(quads.aspect.smallest, 1);
  EXPECT_DOUBLE_EQ(quads.aspect.largest, 1.5);
  EXPECT_DOUBLE_EQ(quads.aspect_values.Median(), 1.25);
  EXPECT_FALSE(quads.angle.any);
  const quadmesh::KindQuality& triangles = figures.at({2, CellShape::kTriangle});
  EXPECT_EQ(triangles.cells, 1);
  EXPECT_FALSE(triangles.jacobian.any);
  EXPECT_DOUBLE_EQ(triangles.angle.largest, 90);
  EXPECT_EQ(figures.at({1, CellShape::kQuad}).cells, 1);
  EXPECT_EQ(figures.at({1, CellShape::kPyramid}).cells, 1);
  EXPECT_FALSE(figures.at({1, CellShape::kPyramid}).aspect.any);
}

TEST(QualityCsv, NamesQuotesAndLeavesMissingFiguresEmpty) {
  quadmesh::QualityTally tally;
  tally.AddTriangle(7, {{{0, 0}, {1, 0}, {0, 1}}});
  const std::string csv = quadmesh::QualityCsv(tally, {{7, "steel, hard"}});
  const std::string second_line = csv.substr(csv.find('\n') + 1);
  EXPECT_EQ(second_line, "\"steel, hard\",triangle,1,,,,45,90,1.39384685,1.39384685,1.39384685\n");
}

}  // namespace
