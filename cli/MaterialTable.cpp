#include "cli/MaterialTable.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace quadmesh {

namespace {

constexpr std::size_t kLargestTable = std::size_t{4} << 20;
constexpr int kLargestId = 65535;
constexpr std::size_t kLongestName = 80;  // Abaqus's limit for a label

std::optional<int> Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

bool IsWebColour(std::string_view word) {
  if (word.size() != 7 || word[0] != '#') return false;
  for (char c : word.substr(1))
    if (!Hex(c)) return false;
  return true;
}

template <class Number>
std::optional<Number> Whole(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<pictures::TColor> Colour(std::string_view word) {
  if (IsWebColour(word)) {
    int channel[3];
    for (int i = 0; i < 3; ++i) channel[i] = *Hex(word[1 + 2 * i]) * 16 + *Hex(word[2 + 2 * i]);
    return pictures::ColorFromBgr(static_cast<std::uint8_t>(channel[2]),
                                  static_cast<std::uint8_t>(channel[1]),
                                  static_cast<std::uint8_t>(channel[0]));
  }
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = i < 2 ? word.find(',') : word.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto value = Whole<int>(word.substr(0, comma));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    channel[i] = *value;
    word.remove_prefix(std::min(comma + 1, word.size()));
  }
  return pictures::ColorFromBgr(static_cast<std::uint8_t>(channel[2]),
                                static_cast<std::uint8_t>(channel[1]),
                                static_cast<std::uint8_t>(channel[0]));
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (true) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return words;
    line.remove_prefix(start);
    const auto end = std::min(line.find_first_of(" \t"), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
}

bool IsComment(const std::vector<std::string_view>& words) {
  return words.empty() || (words[0][0] == '#' && !IsWebColour(words[0]));
}

bool IsName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  for (char c : name)
    if (c == '"' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
      return false;
  return true;
}

// One line's row; the complaint about it, empty when fine.
std::string ParseRow(const std::vector<std::string_view>& words, MaterialRow& row) {
  if (words.size() < 3 || words.size() > 4)
    return "a material is COLOUR ID NAME [TOLERANCE], not " + std::to_string(words.size()) +
           " words";
  const auto colour = Colour(words[0]);
  if (!colour) return "'" + std::string(words[0]) + "' is no colour (#RRGGBB or R,G,B)";
  if (*colour == pictures::clBlack) return "black is empty and cannot be a material";
  const auto id = Whole<int>(words[1]);
  if (!id || *id < 1 || *id > kLargestId)
    return "the material's number must be 1 to 65535, not '" + std::string(words[1]) + "'";
  if (!IsName(words[2]))
    return "the name '" + std::string(words[2]) +
           "' must be at most 80 printable characters, without '\"'";
  double tolerance = 0;
  if (words.size() == 4) {
    const auto value = Whole<double>(words[3]);
    if (!value || !std::isfinite(*value) || *value < 0)
      return "the tolerance must be a number from 0 up, not '" + std::string(words[3]) + "'";
    tolerance = *value;
  }
  row = {*colour, *id, std::string(words[2]), tolerance};
  return {};
}

// What the rows say together: one name a number, one row a colour.
std::string CheckRows(const std::vector<MaterialRow>& rows) {
  std::map<int, const MaterialRow*> by_id;
  std::map<pictures::TColor, const MaterialRow*> by_colour;
  for (const MaterialRow& row : rows) {
    const auto [named, new_id] = by_id.try_emplace(row.id, &row);
    if (!new_id && named->second->name != row.name)
      return "material " + std::to_string(row.id) + " is named both '" + named->second->name +
             "' and '" + row.name + "'";
    if (!by_colour.try_emplace(row.colour, &row).second) return "a colour is listed twice";
  }
  return rows.empty() ? "it lists no material" : "";
}

}  // namespace

MaterialTableRead ParseMaterialTable(std::string_view text, const std::string& source) {
  MaterialTableRead read;
  int number = 0;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    if (IsComment(words)) continue;
    MaterialRow row;
    if (const std::string complaint = ParseRow(words, row); !complaint.empty()) {
      read.error = source + " line " + std::to_string(number) + ": " + complaint;
      return read;
    }
    read.rows.push_back(std::move(row));
  }
  if (const std::string complaint = CheckRows(read.rows); !complaint.empty())
    read.error = source + ": " + complaint;
  return read;
}

MaterialTableRead ReadMaterialTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, "cannot read the material table " + path + ": " + std::strerror(errno)};
  std::string text(kLargestTable + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kLargestTable)
    return {{}, "the material table " + path + " is larger than 4 MiB"};
  return ParseMaterialTable(text, path);
}

std::vector<MaterialEntry> MaterialsOfTable(const std::vector<MaterialRow>& rows) {
  std::vector<MaterialEntry> materials;
  std::map<int, bool> seen;
  for (const MaterialRow& row : rows)
    if (seen.try_emplace(row.id, true).second) materials.push_back({row.colour, row.id, row.name});
  return materials;
}

quadmesh::ColourSnap SnapOfTable(const std::vector<MaterialRow>& rows, bool unmatched_void,
                                 const std::string& source) {
  std::map<int, pictures::TColor> first_colour;
  for (const MaterialRow& row : rows) first_colour.try_emplace(row.id, row.colour);
  std::vector<quadmesh::ColourSnap::Target> targets;
  for (const MaterialRow& row : rows)
    targets.push_back({row.colour, row.tolerance, first_colour[row.id]});
  return quadmesh::ColourSnap(std::move(targets), unmatched_void, source);
}

}  // namespace quadmesh
