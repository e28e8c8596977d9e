// A label volume's material table (--materials=FILE): the rows it takes, the
// mistakes it refuses with their lines, and the message for a label it leaves
// out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arguments/LabelTable.h"

namespace {

using quadmesh::LabelRow;
using quadmesh::ParseLabelTable;
using quadmesh::Property;

struct Row {
  std::uint32_t label;
  std::uint32_t id;
  const char* name;
};

struct GoodCase {
  const char* name;
  const char* text;
  std::vector<Row> rows;
};

TEST(LabelTable, ReadsRows) {
  const GoodCase cases[] = {
      {"label_number_name", "5 2 bone\n", {{5, 2, "bone"}}},
      {"label_name_keeps_the_label", "5 bone\n", {{5, 5, "bone"}}},
      {"a_number_as_name_needs_the_number", "5 7\n6 6 7x\n", {{5, 5, "7"}, {6, 6, "7x"}}},
      {"comments_blank_lines_crlf_bom",
       "\xEF\xBB\xBF# label name\r\n\r\n  1\tfat  \r\n#2 skipped\n",
       {{1, 1, "fat"}}},
      {"labels_of_one_material", "1 9 bone\n2 9 bone\n", {{1, 9, "bone"}, {2, 9, "bone"}}},
      {"largest_label_and_number",
       "4294967295 4294967295 top\n",
       {{4294967295u, 4294967295u, "top"}}},
  };
  for (const GoodCase& c : cases) {
    const auto read = ParseLabelTable(c.text, "t.txt");
    ASSERT_EQ(read.error, "") << c.name;
    ASSERT_EQ(read.rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(read.rows[i].label, c.rows[i].label) << c.name;
      EXPECT_EQ(read.rows[i].id, c.rows[i].id) << c.name;
      EXPECT_EQ(read.rows[i].name, c.rows[i].name) << c.name;
    }
  }
}

TEST(LabelTable, ReadsProperties) {
  const auto read = ParseLabelTable("3 1 matrix E=3.5e9 nu=0.35 k=0.2\n7 fibre rho=2500\n", "t");
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.rows[0].properties.Of(Property::kModulus), 3.5e9);
  EXPECT_EQ(read.rows[0].properties.Of(Property::kPoisson), 0.35);
  EXPECT_EQ(read.rows[0].properties.Of(Property::kConductivity), 0.2);
  EXPECT_FALSE(read.rows[0].properties.Has(Property::kDensity));
  EXPECT_EQ(read.rows[1].properties.Of(Property::kDensity), 2500);
}

struct BadCase {
  const char* name;
  const char* text;
  const char* error;
};

TEST(LabelTable, RefusesMistakesWithTheirLines) {
  const BadCase cases[] = {
      {"empty", "# nothing\n", "t.txt: it lists no material"},
      {"one_word", "\n5\n",
       "t.txt line 2: a material is LABEL [NUMBER] NAME [KEY=VALUE ...], not 1 word"},
      {"property_for_name", "5 k=2\n",
       "t.txt line 1: a material is LABEL [NUMBER] NAME [KEY=VALUE ...], not 2 words"},
      {"label_not_a_number", "five bone\n",
       "t.txt line 1: 'five' is no label (a whole number 1 to 4294967295)"},
      {"negative_label", "-1 bone\n",
       "t.txt line 1: '-1' is no label (a whole number 1 to 4294967295)"},
      {"label_too_large", "4294967296 bone\n",
       "t.txt line 1: '4294967296' is no label (a whole number 1 to 4294967295)"},
      {"label_zero", "0 void\n", "t.txt line 1: label 0 is void and cannot be a material"},
      {"number_zero", "4 0 bone\n",
       "t.txt line 1: the material's number must be 1 to 4294967295, not '0'"},
      {"bad_property", "4 bone G=1\n",
       "t.txt line 1: 'G' is no property: the keys are E, nu, k, rho, alpha and c"},
      {"half_elastic", "4 bone E=1\n",
       "t.txt line 1: E and nu come together (an elastic material has both): nu is missing"},
      {"quote_in_name", "4 a\"b\n",
       "t.txt line 1: the name 'a\"b' must be at most 80 printable characters, without '\"' or "
       "'\\'"},
      {"label_twice", "4 bone\n\n4 fat\n", "t.txt lines 1 and 3: label 4 is listed twice"},
      {"number_named_twice", "4 9 bone\n5 9 fat\n",
       "t.txt lines 1 and 2: material 9 is named both 'bone' and 'fat'"},
      {"name_of_two_numbers", "4 bone\n5 bone\n",
       "t.txt lines 1 and 2: the name 'bone' is given to materials 4 and 5"},
      {"one_abaqus_label", "4 Bone\n5 BONE\n",
       "t.txt lines 1 and 2: the names 'Bone' and 'BONE' are one label in an Abaqus file "
       "(labels ignore case; characters other than letters, digits and '_' are '_')"},
      {"different_properties", "4 9 bone k=1\n5 9 bone k=2\n",
       "t.txt lines 1 and 2: material 9 is given different properties; its other labels may "
       "leave them out"},
  };
  for (const BadCase& c : cases) {
    const auto read = ParseLabelTable(c.text, "t.txt");
    EXPECT_EQ(read.error, c.error) << c.name;
  }
}

// The materials the mesher gets: one a number, the properties of whichever
// of its rows gives them.
TEST(LabelTable, MaterialsOfRows) {
  const auto read = ParseLabelTable("4 9 bone\n5 9 bone k=2\n6 fat\n", "t.txt");
  ASSERT_EQ(read.error, "");
  const quadmesh::VolumeTable table = quadmesh::VolumeTableOfLabels(read.rows, false, "t.txt");
  ASSERT_EQ(table.Materials().size(), 2u);
  EXPECT_EQ(table.Materials()[0].id, 6u);
  EXPECT_EQ(table.Materials()[1].id, 9u);
  EXPECT_EQ(table.Materials()[1].name, "bone");
  EXPECT_EQ(table.Materials()[1].properties.Of(Property::kConductivity), 2);
  EXPECT_EQ(table.Map(4, {0, 0, 0}), 9);
  EXPECT_EQ(table.Map(6, {0, 0, 0}), 6);
}

struct UnmatchedCase {
  const char* name;
  std::int64_t label;
  const char* nearest;
};

TEST(LabelTable, UnmatchedLabelNamesTheNearestLines) {
  const auto read = ParseLabelTable("# labels\n10 bone\n20 fat\n", "t.txt");
  ASSERT_EQ(read.error, "");
  const UnmatchedCase cases[] = {
      {"between", 12, ": the nearest listed labels are 10 (line 2, bone) and 20 (line 3, fat)"},
      {"below_all", 3, ": the nearest listed label is 10 (line 2, bone)"},
      {"above_all", 70000, ": the nearest listed label is 20 (line 3, fat)"},
  };
  for (const UnmatchedCase& c : cases) {
    const std::string voxel =
        "Voxel (1, 2, 3) of label " + std::to_string(c.label) + " matches no material of t.txt";
    const quadmesh::EUnmatchedLabel error(voxel, c.label);
    EXPECT_EQ(quadmesh::UnmatchedLabelMessage(error, read.rows),
              voxel + c.nearest + "; add a line for label " + std::to_string(c.label) +
                  ", or --unmatched void to leave such voxels empty on purpose")
        << c.name;
  }
}

}  // namespace
