/*
 * Looks up mesh file formats in the kMeshFormats table by command-line name, by file-name ending,
 * or by enumerator, and builds the list of names used in messages.
 */
#include "vtk/MeshFormats.h"

#include <cctype>
#include <string>

namespace quadmesh {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != ending[i]) return false;
  return true;
}

}  // namespace

const MeshFormatRow* MeshFormatNamed(std::string_view name) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (row.name == name) return &row;
  return nullptr;
}

const MeshFormatRow* MeshFormatOfPath(std::string_view path) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (EndsWithIgnoringCase(path, row.extension)) return &row;
  return nullptr;
}

const MeshFormatRow& RowOf(MeshFormat format) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (row.format == format) return row;
  // Only reached for a value that has no row, which then gets the first row.
  return kMeshFormats[0];  // every enumerator has a row (see the table)
}

std::string MeshFormatNames() {
  std::string names;
  for (std::size_t i = 0; i < kMeshFormats.size(); ++i) {
    // The last name is joined with "or", the others with commas: three names read "a, b or c".
    if (i > 0) names += i + 1 == kMeshFormats.size() ? " or " : ", ";
    names += kMeshFormats[i].name;
  }
  return names;
}

}  // namespace quadmesh
