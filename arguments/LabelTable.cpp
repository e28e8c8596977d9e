/*
 * Reads a volume's label table, one material a line as LABEL [NUMBER] NAME [KEY=VALUE ...], into
 * LabelRow values and turns them into a VolumeTable. ParseLabelTable parses each line through
 * ParseRow and stops at a line's complaint; only then does CheckRows judge the rows together.
 * ReadLabelTable feeds it the file's text. VolumeTableOfLabels merges rows sharing a material
 * number, and UnmatchedLabelMessage explains a voxel label the table lacks by naming the nearest
 * listed labels.
 */
#include "arguments/LabelTable.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "arguments/EscapedText.h"
#include "arguments/MaterialTable.h"
#include "arguments/TableText.h"

namespace quadmesh {

namespace {

// A word with '=' anywhere is a KEY=VALUE property, never a label, number or name.
bool IsProperty(std::string_view word) { return word.find('=') != std::string_view::npos; }

// A whole number 0 to 2^32 - 1, as labels and material numbers are.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  // from_chars takes no sign and refuses overflow, and the end check refuses trailing characters:
  // '12a' and '4294967296' both give nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Where the name stands: third after a label and a number, else second.
std::size_t NamePlace(const std::vector<std::string_view>& words) {
  // Example: '5 7 steel' puts the name third with material 7; '5 steel E=1' puts it second; '5 7
  // E=2' also puts it second, so '7' is read as the name.
  return words.size() >= 3 && Number(words[1]) && !IsProperty(words[2]) ? 2 : 1;
}

std::string ParseRow(const std::vector<std::string_view>& words, LabelRow& row) {
  if (words.size() < 2 || IsProperty(words[1]))
    return "a material is LABEL [NUMBER] NAME [KEY=VALUE ...], not " +
           std::to_string(words.size()) + " word" + (words.size() == 1 ? "" : "s");
  const auto label = Number(words[0]);
  if (!label) return "'" + Escaped(words[0]) + "' is no label (a whole number 1 to 4294967295)";
  if (*label == 0) return "label 0 is void and cannot be a material";
  const std::size_t name_at = NamePlace(words);
  row.label = *label;
  // The material number is the label unless a number is given.
  row.id = *label;
  if (name_at == 2) {
    // NamePlace has already parsed words[1], so the dereference holds a value.
    row.id = *Number(words[1]);
    if (row.id == 0) return "the material's number must be 1 to 4294967295, not '0'";
  }
  if (std::string complaint = TableNameComplaint(words[name_at]); !complaint.empty())
    return complaint;
  row.name = std::string(words[name_at]);
  for (std::size_t at = name_at + 1; at < words.size(); ++at)
    if (std::string complaint = ParseTableProperty(words[at], row.properties); !complaint.empty())
      return complaint;
  // Elastic properties are judged together once all of the row's are read.
  return ElasticComplaint(row.properties);
}

std::string Lines(const LabelRow& first, const LabelRow& row) {
  return "lines " + std::to_string(first.line) + " and " + std::to_string(row.line) + ": ";
}

// What the rows say wrongly together, as a picture's table says it: one row a
// label, one name a number, one set of properties a number, and names that
// stay apart as Abaqus labels.
std::string CheckRows(const std::vector<LabelRow>& rows) {
  std::map<std::uint32_t, const LabelRow*> by_label, by_id, properties_by_id;
  std::map<std::string, const LabelRow*> by_name;
  for (const LabelRow& row : rows) {
    // try_emplace keeps the first row for a label, so the complaint names both lines.
    if (const auto [first, fresh] = by_label.try_emplace(row.label, &row); !fresh)
      return Lines(*first->second, row) + "label " + std::to_string(row.label) + " is listed twice";
    const auto [named, new_id] = by_id.try_emplace(row.id, &row);
    // Several labels may share one material number, but only under one name.
    if (!new_id && named->second->name != row.name)
      return Lines(*named->second, row) + "material " + std::to_string(row.id) +
             " is named both '" + named->second->name + "' and '" + row.name + "'";
    if (row.properties.Any()) {
      const auto [given, fresh] = properties_by_id.try_emplace(row.id, &row);
      // Rows of one number that give properties must give equal ones; rows giving none are not
      // compared.
      if (!fresh && !(given->second->properties == row.properties))
        return Lines(*given->second, row) + "material " + std::to_string(row.id) +
               " is given different properties; its other labels may leave them out";
    }
    // Names are compared only at a number's first row, since its later rows were already held to
    // the same name.
    if (!new_id) continue;
    // Names are keyed by their folded Abaqus label, so two numbers whose names fold alike clash
    // even when spelled differently.
    const auto [first, fresh] = by_name.try_emplace(FoldedAbaqusLabel(row.name), &row);
    if (fresh) continue;
    if (first->second->name == row.name)
      return Lines(*first->second, row) + "the name '" + row.name + "' is given to materials " +
             std::to_string(first->second->id) + " and " + std::to_string(row.id);
    return Lines(*first->second, row) + "the names '" + first->second->name + "' and '" + row.name +
           "' are one label in an Abaqus file (labels ignore case; characters " +
           "other than letters, digits and '_' are '_')";
  }
  // An empty table, e.g. one of comments only, is itself a complaint.
  return rows.empty() ? "it lists no material" : "";
}

std::string Shown(const LabelRow& row) {
  return std::to_string(row.label) + " (line " + std::to_string(row.line) + ", " + row.name + ")";
}

}  // namespace

LabelTableRead ParseLabelTable(std::string_view text, const std::string& source) {
  LabelTableRead read;
  read.error = ForEachTableLine(text, source, [&](const auto& words, int number) {
    // Blank lines and lines whose first word starts with '#' are skipped.
    if (words.empty() || words[0][0] == '#') return std::string();
    LabelRow row;
    std::string complaint = ParseRow(words, row);
    // The line number is set after parsing because ParseRow does not see it.
    row.line = number;
    if (complaint.empty()) read.rows.push_back(std::move(row));
    return complaint;
  });
  if (!read.error.empty()) return read;
  if (const std::string complaint = CheckRows(read.rows); !complaint.empty())
    read.error = source + (complaint.starts_with("lines") ? " " : ": ") + complaint;
  return read;
}

LabelTableRead ReadLabelTable(const std::string& path) {
  std::string text;
  // A file that cannot be read gives no rows and the reading error.
  if (std::string error = ReadTableText(path, text); !error.empty()) return {{}, std::move(error)};
  return ParseLabelTable(text, TableSourceName(path));
}

VolumeTable VolumeTableOfLabels(const std::vector<LabelRow>& rows, bool unmatched_void,
                                const std::string& source) {
  std::map<std::uint32_t, ListedMaterial> materials;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> labels;
  for (const LabelRow& row : rows) {
    labels.emplace_back(row.label, row.id);
    ListedMaterial& material =
        materials.try_emplace(row.id, ListedMaterial{row.id, row.name}).first->second;
    // Properties come from the first row of that number that gives any.
    if (!material.properties.Any()) material.properties = row.properties;
  }
  std::vector<ListedMaterial> listed;
  // The map's order makes the list ascend by material number.
  for (auto& [id, material] : materials) listed.push_back(std::move(material));
  return VolumeTable::OfLabels(labels, std::move(listed), unmatched_void, source);
}

std::string UnmatchedLabelMessage(const EUnmatchedLabel& error, const std::vector<LabelRow>& rows) {
  const LabelRow* below = nullptr;
  const LabelRow* above = nullptr;
  for (const LabelRow& row : rows) {
    // Keeps the largest listed label below the missing one and the smallest above; for labels 2, 5
    // and 9 and a missing 6, those are 5 and 9.
    if (row.label < error.Label() && (below == nullptr || row.label > below->label)) below = &row;
    if (row.label > error.Label() && (above == nullptr || row.label < above->label)) above = &row;
  }
  std::string nearest;
  if (below != nullptr && above != nullptr)
    nearest = "the nearest listed labels are " + Shown(*below) + " and " + Shown(*above);
  else if (below != nullptr || above != nullptr)
    nearest = "the nearest listed label is " + Shown(below != nullptr ? *below : *above);
  // With no listed label on either side, no neighbour is named and only the advice remains.
  return error.Voxel() + (nearest.empty() ? "" : ": " + nearest) + "; add a line for label " +
         std::to_string(error.Label()) +
         ", or --unmatched void to leave such voxels empty on purpose";
}

}  // namespace quadmesh
