/*
 * Reads a material table, text whose lines each map a pixel colour to a numbered, named material
 * with an optional snapping tolerance and properties, and turns its rows into what the mesher
 * uses. ParseMaterialTable splits the text into lines and skips comments. It parses each line
 * through ParseRow, ParseTail and ParseProperty and stops at the first faulty line, then CheckRows
 * compares all rows together. MaterialsOfTable and SnapOfTable fold rows that share a number into
 * one material, led by that number's first row. UnmatchedPixelMessage turns a snapping failure
 * into advice that points at a row's line.
 */
#include "arguments/MaterialTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "arguments/EscapedText.h"
#include "writers/InpStream.h"

namespace quadmesh {

namespace {

// ParseRow refuses 0 and anything above this as a material's number.
constexpr int kLargestId = 65535;
constexpr std::size_t kLongestName = 80;  // Abaqus's limit for a label
// Stripped once from the start of the text by ParseMaterialTable, so the first line's colour still
// parses.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Colour dereferences this only after IsWebColour has vetted all six digits.
std::optional<int> Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// True only for '#' followed by exactly six hex digits of either case; IsComment uses it to tell
// such a colour from a comment.
bool IsWebColour(std::string_view word) {
  if (word.size() != 7 || word[0] != '#') return false;
  for (char c : word.substr(1))
    if (!Hex(c)) return false;
  return true;
}

// from_chars refuses a leading '+' or blank and an overflowing value, and the end check refuses
// trailing text, so "5x" and " 5" fail. For double it also reads "inf" and "nan", which callers
// turn away with std::isfinite.
template <class Number>
std::optional<Number> Whole(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// channel[0] is red, and the channels reach ColorFromBgr in reverse order: for "#FF8000" channel
// is {255, 128, 0} and the call gets (0, 128, 255).
std::optional<pictures::TColor> Colour(std::string_view word) {
  if (IsWebColour(word)) {
    int channel[3];
    for (int i = 0; i < 3; ++i) channel[i] = *Hex(word[1 + 2 * i]) * 16 + *Hex(word[2 + 2 * i]);
    return pictures::ColorFromBgr(static_cast<std::uint8_t>(channel[2]),
                                  static_cast<std::uint8_t>(channel[1]),
                                  static_cast<std::uint8_t>(channel[0]));
  }
  // The first two parts end at a comma and the third runs to the end, so "1,2,3,4" fails because
  // "3,4" is not a whole number, and "1,,3" fails on its empty part.
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = i < 2 ? word.find(',') : word.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto value = Whole<int>(word.substr(0, comma));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    channel[i] = *value;
    // After the third part comma is word.size(), so comma + 1 would pass the end; min keeps
    // remove_prefix in range.
    word.remove_prefix(std::min(comma + 1, word.size()));
  }
  return pictures::ColorFromBgr(static_cast<std::uint8_t>(channel[2]),
                                static_cast<std::uint8_t>(channel[1]),
                                static_cast<std::uint8_t>(channel[0]));
}

// Runs of spaces and tabs count as one separator, so no word is ever empty; IsComment relies on
// that when it reads words[0][0].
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

bool IsProperty(std::string_view word) { return word.find('=') != std::string_view::npos; }

// A line a mistyped colour makes: '#' and letters or digits, then a number
// and a name (and a tolerance and properties). It is a material line in
// error, not a comment, so that a region is never meshed as its neighbour's
// material unnoticed.
bool LooksLikeRow(const std::vector<std::string_view>& words) {
  // Needs at least three words, a first word of '#' and one or more letters or digits, and a whole
  // number second. Every word from the fifth on must hold '=', since the fourth may be a
  // tolerance. So "#FF80 3 steel" becomes a row whose colour ParseRow then refuses, while "# 3
  // steel" stays a comment because its first word is only '#'.
  if (words.size() < 3 || words[0].size() < 2) return false;
  for (char c : words[0].substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  for (std::size_t i = 4; i < words.size(); ++i)
    if (!IsProperty(words[i])) return false;
  return Whole<int>(words[1]).has_value();
}

bool IsComment(const std::vector<std::string_view>& words) {
  // Called with words possibly empty, so the emptiness test must come first.
  return words.empty() || (words[0][0] == '#' && !IsWebColour(words[0]) && !LooksLikeRow(words));
}

// What is wrong with a name, empty when nothing. It is written quoted in MSH
// files and as a label in INP files and must read back the same from every
// reader, so quotes and backslashes (escapes to some readers) are left out.
std::string NameComplaint(std::string_view name) {
  // Checks run in order: non-ASCII bytes, then control bytes (0x7F and all below 0x21, space
  // included), then a length over kLongestName or a quote or backslash.
  const std::string shown = "the name '" + Escaped(name) + "'";
  for (char c : name)
    if (static_cast<unsigned char>(c) > 0x7F)
      return shown + " is not ASCII: a name is ASCII letters, digits and punctuation";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F)
      return shown + " holds a control character";
  if (name.size() > kLongestName || name.find_first_of("\"\\") != std::string_view::npos)
    return shown + " must be at most 80 printable characters, without '\"' or '\\'";
  return {};
}

// Gives "a, b and c" for three keys, "a and b" for two and just "a" for one.
std::string Listed(const std::array<std::string_view, kPropertyCount>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i)
    text += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + std::string(keys[i]);
  return text;
}

// What is wrong with a property's value, empty when nothing. Poisson's ratio
// lies strictly between -1 and 0.5 for a solid; a negative modulus,
// conductivity, density or specific heat is a typing error. An expansion
// coefficient may be negative.
std::string ValueComplaint(Property p, std::optional<double> value, std::string_view text) {
  const std::string key(KeyOf(p));
  const std::string given = ", not '" + Escaped(text) + "'";
  // An empty text after '=', a non-number and inf or nan all get this one complaint.
  if (!value || !std::isfinite(*value)) return "the property " + key + " must be a number" + given;
  if (p == Property::kPoisson && !(*value > -1 && *value < 0.5))
    return "Poisson's ratio nu must lie strictly between -1 and 0.5" + given;
  if (p != Property::kPoisson && p != Property::kExpansion && *value < 0)
    return "the property " + key + " must be 0 or more" + given;
  return {};
}

// One KEY=VALUE word into `properties`; the complaint, empty when fine.
std::string ParseProperty(std::string_view word, MaterialProperties& properties) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos)
    return "'" + Escaped(word) + "' is no property: a property is KEY=VALUE with KEY one of " +
           Listed(kPropertyKeys);
  const std::string_view key = word.substr(0, equals);
  // The key's position in kPropertyKeys picks the Property from kProperties, so the two arrays
  // must list the properties in the same order.
  const auto known = std::find(kPropertyKeys.begin(), kPropertyKeys.end(), key);
  if (known == kPropertyKeys.end())
    return "'" + Escaped(key) + "' is no property: the keys are " + Listed(kPropertyKeys);
  const Property p = kProperties[static_cast<std::size_t>(known - kPropertyKeys.begin())];
  // The repeat is caught before the value is read, so "E=1 E=x" is reported as given twice.
  if (properties.Has(p)) return "the property " + std::string(key) + " is given twice";
  const std::string_view text = word.substr(equals + 1);
  const auto value = Whole<double>(text);
  if (std::string complaint = ValueComplaint(p, value, text); !complaint.empty()) return complaint;
  properties.Set(p, *value);
  return {};
}

// The words after the name: the optional tolerance, then the properties.
std::string ParseTail(const std::vector<std::string_view>& words, MaterialRow& row) {
  std::size_t at = 3;
  // The fourth word is a tolerance only when it has no '='. Every word after it must then be
  // KEY=VALUE, so "#FF0000 1 steel 5 6" fails on "6" as no property.
  if (words.size() > at && !IsProperty(words[at])) {
    const auto value = Whole<double>(words[at]);
    if (!value || !std::isfinite(*value) || *value < 0)
      return "the tolerance must be a number from 0 up, not '" + Escaped(words[at]) + "'";
    row.tolerance = *value;
    ++at;
  }
  for (; at < words.size(); ++at)
    if (std::string complaint = ParseProperty(words[at], row.properties); !complaint.empty())
      return complaint;
  // The elastic card takes both: one alone is half a material.
  const bool modulus = row.properties.Has(Property::kModulus);
  // "E=200 nu=0.3" passes, while "E=200" alone reports nu as missing.
  if (modulus != row.properties.Has(Property::kPoisson))
    return std::string("E and nu come together (an elastic material has both): ") +
           (modulus ? "nu" : "E") + " is missing";
  return {};
}

// One line's row; the complaint about it, empty when fine.
std::string ParseRow(const std::vector<std::string_view>& words, MaterialRow& row) {
  if (words.size() < 3)
    return "a material is COLOUR ID NAME [TOLERANCE] [KEY=VALUE ...], not " +
           std::to_string(words.size()) + " words";
  // Colour, number and name are checked in that order, so a line's complaint concerns its leftmost
  // bad word.
  const auto colour = Colour(words[0]);
  if (!colour) return "'" + Escaped(words[0]) + "' is no colour (#RRGGBB or R,G,B)";
  if (*colour == pictures::clBlack) return "black is empty and cannot be a material";
  const auto id = Whole<int>(words[1]);
  if (!id || *id < 1 || *id > kLargestId)
    return "the material's number must be 1 to 65535, not '" + Escaped(words[1]) + "'";
  if (std::string complaint = NameComplaint(words[2]); !complaint.empty()) return complaint;
  row.colour = *colour;
  row.id = *id;
  row.name = std::string(words[2]);
  // MaterialRow gives tolerance no default, so it is set here; ParseTail overwrites it only when
  // the line gives one.
  row.tolerance = 0;
  return ParseTail(words, row);
}

std::string WebColour(pictures::TColor colour) {
  char text[8];
  // The low byte is written first as RR, then the next two bytes as GG and BB, in upper case.
  // Eight chars hold the seven characters and the terminator.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                static_cast<unsigned>((colour >> 8) & 0xFF),
                static_cast<unsigned>((colour >> 16) & 0xFF));
  return text;
}

// A tolerance as the table may have written it: 30, 0.5.
std::string Shortest(double value) {
  char text[32];
  // to_chars without a format gives the shortest text that reads back to the same double, so 30.0
  // prints as "30".
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The label an INP file gives the name, as Abaqus compares labels: without
// regard to case.
std::string FoldedLabel(const std::string& name) {
  std::string label = writers::AbaqusLabel(name);
  // Upper-casing makes names whose AbaqusLabel results differ only in case collide in CheckRows.
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label;
}

// What two rows say wrongly together, the later one last.
std::string Clash(const MaterialRow& first, const MaterialRow& row) {
  const std::string lines =
      "lines " + std::to_string(first.line) + " and " + std::to_string(row.line) + ": ";
  // Tested in this order, so a pair sharing a colour is reported as that even if it also shares a
  // number. A pair that reaches the last return shares only its folded label.
  if (first.colour == row.colour)
    return lines + "a colour is listed twice: " + WebColour(row.colour);
  if (first.id == row.id)
    return lines + "material " + std::to_string(row.id) + " is named both '" + first.name +
           "' and '" + row.name + "'";
  if (first.name == row.name)
    return lines + "the name '" + row.name + "' is given to materials " + std::to_string(first.id) +
           " and " + std::to_string(row.id);
  return lines + "the names '" + first.name + "' and '" + row.name +
         "' are one label in an Abaqus file, " + writers::AbaqusLabel(row.name) +
         " (labels ignore case; characters other than letters, digits and '_' are '_')";
}

// Two rows of one material that give it properties, and not the same ones.
std::string PropertiesClash(const MaterialRow& first, const MaterialRow& row) {
  std::string keys;
  for (Property p : kProperties) {
    // A key differs when one row gives it and the other does not, or both give it with different
    // values.
    const bool same = first.properties.Has(p) == row.properties.Has(p) &&
                      (!row.properties.Has(p) || first.properties.Of(p) == row.properties.Of(p));
    if (!same) keys += (keys.empty() ? "" : ", ") + std::string(KeyOf(p));
  }
  return "lines " + std::to_string(first.line) + " and " + std::to_string(row.line) +
         ": material " + std::to_string(row.id) + " is given different properties (" + keys +
         "); its other colours may leave them out";
}

// What the rows say together: one row a colour, one name a number, one set
// of properties a number, and names that stay apart as Abaqus labels.
std::string CheckRows(const std::vector<MaterialRow>& rows) {
  // Each map keeps the first row seen for its key, so every message names the earliest row a later
  // one clashes with.
  std::map<pictures::TColor, const MaterialRow*> by_colour;
  std::map<int, const MaterialRow*> by_id;
  std::map<int, const MaterialRow*> properties_by_id;
  std::map<std::string, const MaterialRow*> by_label;
  for (const MaterialRow& row : rows) {
    if (const auto [first, fresh] = by_colour.try_emplace(row.colour, &row); !fresh)
      return Clash(*first->second, row);
    const auto [named, new_id] = by_id.try_emplace(row.id, &row);
    // A repeated number is accepted while the name matches; the row then adds a colour to the same
    // material.
    if (!new_id && named->second->name != row.name) return Clash(*named->second, row);
    // A row is compared only with the first row of its number that gave any properties. So a
    // colour may leave properties out, but two colours that give them must give exactly the same.
    if (row.properties.Any()) {
      const auto [given, fresh] = properties_by_id.try_emplace(row.id, &row);
      if (!fresh && !(given->second->properties == row.properties))
        return PropertiesClash(*given->second, row);
    }
    // Labels are checked once per material, at its number's first row, so a second colour of one
    // material never clashes with itself. For example, "#FF0000 1 steel" then "#00FF00 2 steel":
    // number 2 is new, its folded label is already taken, and Clash reports the name given to
    // materials 1 and 2.
    if (!new_id) continue;
    if (const auto [first, fresh] = by_label.try_emplace(FoldedLabel(row.name), &row); !fresh)
      return Clash(*first->second, row);
  }
  return rows.empty() ? "it lists no material" : "";
}

}  // namespace

MaterialTableRead ParseMaterialTable(std::string_view text, const std::string& source) {
  MaterialTableRead read;
  // A leading byte order mark is dropped so that it does not spoil the first colour.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  int number = 0;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // min stops a last line with no newline after it from running past the end. A final newline
    // adds no empty line, because the loop ends on empty text.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines are counted too, so messages give the line an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    if (IsComment(words)) continue;
    MaterialRow row;
    // The first bad line ends the read, and the rows parsed before it are returned with the error.
    if (const std::string complaint = ParseRow(words, row); !complaint.empty()) {
      read.error = source + " line " + std::to_string(number) + ": " + complaint;
      return read;
    }
    row.line = number;
    read.rows.push_back(std::move(row));
  }
  if (const std::string complaint = CheckRows(read.rows); !complaint.empty())
    read.error = source + (complaint.starts_with("lines") ? " " : ": ") + complaint;
  return read;
}

std::vector<MaterialEntry> MaterialsOfTable(const std::vector<MaterialRow>& rows) {
  std::map<int, const MaterialProperties*> properties;  // of the first row giving any
  for (const MaterialRow& row : rows)
    if (row.properties.Any()) properties.try_emplace(row.id, &row.properties);
  std::vector<MaterialEntry> materials;
  std::map<int, bool> seen;
  for (const MaterialRow& row : rows) {
    // One entry per number, in the order numbers first appear, with that first row's colour and
    // name.
    if (!seen.try_emplace(row.id, true).second) continue;
    const auto given = properties.find(row.id);
    materials.push_back({row.colour, row.id, row.name,
                         given == properties.end() ? MaterialProperties() : *given->second});
  }
  return materials;
}

quadmesh::ColourSnap SnapOfTable(const std::vector<MaterialRow>& rows, bool unmatched_void,
                                 const std::string& source) {
  std::map<int, pictures::TColor> first_colour;
  for (const MaterialRow& row : rows) first_colour.try_emplace(row.id, row.colour);
  std::vector<quadmesh::ColourSnap::Target> targets;
  // Each row becomes a target with its own colour and tolerance and its number's first colour, so
  // pixels near any colour of a material come out in one colour. Rows "#FF0000 1 steel" and
  // "#EE0000 1 steel 10" give targets (#FF0000, 0, #FF0000) and (#EE0000, 10, #FF0000).
  for (const MaterialRow& row : rows)
    targets.push_back({row.colour, row.tolerance, first_colour[row.id]});
  return quadmesh::ColourSnap(std::move(targets), unmatched_void, source);
}

std::string UnmatchedPixelMessage(const EUnmatchedPixel& error,
                                  const std::vector<MaterialRow>& rows) {
  const auto closest = static_cast<std::size_t>(error.Closest());
  // A negative or too-large index falls back to the error's own text instead of reading rows.
  if (error.Closest() < 0 || closest >= rows.size()) return error.what();
  const MaterialRow& row = rows[closest];
  char distance[32];
  // Printed to one decimal, so 12.3456 shows as "12.3".
  std::snprintf(distance, sizeof distance, "%.1f", error.Distance());
  const std::string needed = std::to_string(error.ToleranceNeeded());
  const std::string line = "line " + std::to_string(row.line);
  const std::string listed = "(" + WebColour(row.colour) + " " + row.name + ")";
  // A row without a tolerance takes its very colour only.
  const std::string remedy =
      row.tolerance == 0 ? "add a tolerance of at least " + needed + " to " + line + " " + listed
                         : "raise the tolerance of " + line + " " + listed + " from " +
                               Shortest(row.tolerance) + " to at least " + needed;
  return error.Pixel() + ": the nearest listed colour is " + distance + " away; " + remedy +
         ", or --unmatched void to leave such pixels empty on purpose";
}

}  // namespace quadmesh
