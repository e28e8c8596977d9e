/*
 * Parses the options for colour phases and small-region defeaturing into ExportArguments. Each
 * TakePhaseOption call takes one option at words[i] and moves i past a value given as a separate
 * word, so the caller keeps walking the same list. CheckPhaseOptions refuses conflicting
 * combinations once the whole command line has been read.
 */
#include "arguments/PhaseArguments.h"

#include <charconv>
#include <cstdint>

#include "core/ColourPhases.h"

namespace quadmesh {
namespace {

bool Named(const std::string& word, const std::string& name) {
  // The rfind at 0 is a prefix test, so "--defeature-void" is not taken for "--defeature".
  return word == name || word.rfind(name + "=", 0) == 0;
}

// "--name VALUE" or "--name=VALUE"; advances `i` past a separate value.
std::optional<std::string> ValueOf(const std::vector<std::string>& words, std::size_t& i,
                                   const std::string& name) {
  const std::string& word = words[i];
  // Called only after Named has matched, so a word longer than the name is "name=VALUE".
  // "--phases=" gives an empty value, which Count refuses.
  if (word.size() > name.size()) return word.substr(name.size() + 1);
  if (i + 1 == words.size()) return std::nullopt;
  return words[++i];
}

// A whole decimal number from `lowest` to `highest`, nothing around it.
std::optional<std::int64_t> Count(const std::string& text, std::int64_t lowest,
                                  std::int64_t highest) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars refuses a '+' sign, blanks and overflow, and the end check refuses trailing text,
  // so "8x" and " 8" both fail.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest)
    return std::nullopt;
  return value;
}

constexpr std::int64_t kLargestDefeature = std::int64_t{1} << 31;

}  // namespace

const char* const kPhaseUsage =
    "  --phases N          cluster the picture's colours (a volume's values) into N\n"
    "                      phases (1 to 64) and read each pixel as its phase before\n"
    "                      blocks merge, so anti-aliased edges and noise join a\n"
    "                      side; phases are materials 1..N by ascending brightness,\n"
    "                      named by their mean colour #RRGGBB. Implies --materials\n"
    "  --defeature N       give regions (pixels or voxels of one material joined\n"
    "                      across faces) of fewer than N pixels or voxels the\n"
    "                      material most of their outer faces touch (void too)\n"
    "  --defeature-void    with --defeature: fill small void regions (pores) too;\n"
    "                      void touching the picture's border is never filled\n";

std::optional<std::string> TakePhaseOption(const std::vector<std::string>& words, std::size_t& i,
                                           ExportArguments& a) {
  const std::string& word = words[i];
  if (Named(word, "--phases")) {
    const auto value = ValueOf(words, i, "--phases");
    const auto phases = value ? Count(*value, 1, ColourPhases::kMostPhases) : std::nullopt;
    if (!phases)
      return "option '--phases' takes a number of phases from 1 to 64" +
             (value ? ", not '" + *value + "'" : std::string());
    a.phases = static_cast<int>(*phases);
    // --phases finds the materials itself, so it turns on material output as well.
    a.materials = true;
    return std::string();
  }
  if (Named(word, "--defeature")) {
    const auto value = ValueOf(words, i, "--defeature");
    // Values below 2 are refused, so a nonzero smallest can only come from this option;
    // CheckPhaseOptions relies on that.
    const auto smallest = value ? Count(*value, 2, kLargestDefeature) : std::nullopt;
    if (!smallest)
      return "option '--defeature' takes the smallest region kept, 2 to 2147483648 pixels" +
             (value ? ", not '" + *value + "'" : std::string());
    a.defeature.smallest = *smallest;
    return std::string();
  }
  // An exact match only: this flag takes no value.
  if (word == "--defeature-void") {
    a.defeature.fill_void = true;
    return std::string();
  }
  // None of these options: the caller tries its other parsers on the word.
  return std::nullopt;
}

std::string CheckPhaseOptions(const ExportArguments& a) {
  if (a.phases > 0 && a.material_table)
    return "'--phases' finds the materials itself; a table ('--materials=FILE') lists them: "
           "give one of the two";
  // A smallest of 0, which --defeature never stores, means --defeature was not given.
  if (a.defeature.fill_void && a.defeature.smallest == 0)
    return "'--defeature-void' needs '--defeature N'";
  return {};
}

}  // namespace quadmesh
