#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MaterialProperties.h"

// What a picture's colour table and a volume's label table (--materials=FILE)
// share: their lines, names and properties are read by the same rules.
namespace quadmesh {

// The line's words, split at blanks and tabs.
std::vector<std::string_view> TableWords(std::string_view line);
// What is wrong with a material's name, empty when nothing: it is written
// quoted in MSH files and as a label in INP files.
std::string TableNameComplaint(std::string_view name);
// One KEY=VALUE word into `properties`; the complaint, empty when fine.
std::string ParseTableProperty(std::string_view word, MaterialProperties& properties);
// E without nu or nu without E; empty when both or neither.
std::string ElasticComplaint(const MaterialProperties& properties);
// The label an INP file gives the name, as Abaqus compares labels: without
// regard to case.
std::string FoldedAbaqusLabel(const std::string& name);
// Calls row(words, line number) for each line of the text (a UTF-8
// byte-order mark skipped, LF or CR LF ends); the first complaint a row
// returns, as "SOURCE line N: complaint"; empty when none.
std::string ForEachTableLine(
    std::string_view text, const std::string& source,
    const std::function<std::string(const std::vector<std::string_view>&, int)>& row);

// Reads a table's file ("-": standard input) into `text`, up to a size no
// table needs to exceed; the message when it cannot, empty when it could.
std::string ReadTableText(const std::string& path, std::string& text);

}  // namespace quadmesh
