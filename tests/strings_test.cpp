#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "forms/Errors.h"
#include "forms/TStrings.h"
#include "tests/support/TestSupport.h"

using forms::TStrings;

namespace {

struct CountCase {
  const char* text;
  std::int64_t lines;
};

TEST(StringsCount, EmptyLastLineAfterFinalBreakIsNotCounted) {
  const CountCase cases[] = {
      {"", 0},           {"a", 1},    {"a\r\n", 1},    {"a\r\nb", 2},
      {"a\r\nb\r\n", 2}, {"\r\n", 1}, {"\r\n\r\n", 2}, {"a\r\n\r\nb\r\n", 3},
  };
  for (const auto& c : cases) {
    TStrings lines;
    lines.SetText(c.text);
    EXPECT_EQ(lines.Count(), c.lines) << '"' << c.text << '"';
  }
}

TEST(StringsAdd, EndsEveryLineWithCrLf) {
  TStrings lines;
  lines.Add("Memo2");
  lines.Add("");
  lines.Add("x y 0");
  EXPECT_EQ(lines.Text(), "Memo2\r\n\r\nx y 0\r\n");
  EXPECT_EQ(lines.Count(), 3);
}

TEST(StringsAdd, FinishesAnUnfinishedLastLineFirst) {
  TStrings lines;
  lines.AppendText("X.");
  lines.Add("next");
  EXPECT_EQ(lines.Text(), "X.\r\nnext\r\n");
  EXPECT_EQ(lines.Count(), 2);
}

TEST(StringsAppendText, KeepsTheCountInStep) {
  TStrings lines;
  lines.Add("Memo1");
  lines.AppendText("X");
  EXPECT_EQ(lines.Count(), 2);
  lines.AppendText(".\r\n..\r\n");
  EXPECT_EQ(lines.Text(), "Memo1\r\nX.\r\n..\r\n");
  EXPECT_EQ(lines.Count(), 3);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(lines.Text(), "");
}

TEST(StringsLine, ReadsAndReplacesAnyLineOfALongText) {
  TStrings lines;
  for (int i = 0; i < 2000; ++i) lines.Add(std::to_string(i));
  // Lines far past the first sample, read before and after further appends.
  EXPECT_EQ(lines.Line(1999), "1999");
  EXPECT_EQ(lines.Line(257), "257");
  lines.Add("tail");
  EXPECT_EQ(lines.Line(2000), "tail");
  lines.SetLine(4, "POINTS 12 float");
  EXPECT_EQ(lines.Line(3), "3");
  EXPECT_EQ(lines.Line(4), "POINTS 12 float");
  EXPECT_EQ(lines.Line(5), "5");
  EXPECT_EQ(lines.Line(1999), "1999");  // samples after the change are found anew
  EXPECT_EQ(lines.Count(), 2001);
}

TEST(StringsLine, LastLineWithoutBreak) {
  TStrings lines;
  lines.SetText("a\r\nlast");
  EXPECT_EQ(lines.Line(1), "last");
  lines.SetLine(1, "end");
  EXPECT_EQ(lines.Text(), "a\r\nend");
}

TEST(StringsSave, WritesTheTextByteForByte) {
  test_support::ScratchFolder folder;
  TStrings lines;
  lines.Add("a");
  lines.AppendText("\xE9\x01 no conversion");
  lines.SaveToFile("out.txt");
  EXPECT_EQ(test_support::ReadFile("out.txt"), "a\r\n\xE9\x01 no conversion");
}

TEST(StringsSave, FailureKeepsTheEarlierFileAndLeavesNoTemporary) {
  test_support::ScratchFolder folder;
  test_support::WriteFile("kept.txt", "earlier");
  std::filesystem::create_directory("a_folder");
  TStrings lines;
  lines.Add("new");
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"missing/out.txt", "Cannot create file missing/out.txt"},
      {"a_folder", "Cannot create file a_folder"},
  };
  for (const auto& c : cases) {
    try {
      lines.SaveToFile(c.path);
      ADD_FAILURE() << c.path << " saved";
    } catch (const forms::EFormError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(test_support::ReadFile("kept.txt"), "earlier");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 2u);  // kept.txt and a_folder: no temporary file left
}

TEST(StringsSave, ReplacesAnEarlierFile) {
  test_support::ScratchFolder folder;
  test_support::WriteFile("out.txt", "a much longer earlier text than the new one");
  TStrings lines;
  lines.Add("new");
  lines.SaveToFile("out.txt");
  EXPECT_EQ(test_support::ReadFile("out.txt"), "new\r\n");
}

}  // namespace
