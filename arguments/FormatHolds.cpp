#include "arguments/FormatHolds.h"

#include <string_view>
#include <vector>

#include "writers/MeshFormats.h"

namespace quadmesh {

namespace {

using writers::MeshFormatHolds;

// An option that puts something in the file, and what a format must hold for it.
struct HeldOption {
  bool MeshFormatHolds::*needs;
  // The option as the complaint names it; empty when not asked for.
  std::string_view (*asked)(const ExportArguments& a, bool compression_given);
  // Where another option serves the formats without this one, what it does
  // there; "%s" stands for those formats.
  std::string_view otherwise;
};

std::string_view ConformingOption(ConformingKind kind) {
  switch (kind) {
    case ConformingKind::kTriangles:
      return "--conforming tri";
    case ConformingKind::kMixed:
      return "--conforming mixed";
    case ConformingKind::kQuads:
      return "--conforming quad";
    case ConformingKind::kNone:
      break;
  }
  return {};
}

// In the order the complaints come when several options do not fit.
constexpr HeldOption kHeldOptions[] = {
    {&MeshFormatHolds::compression,
     [](const ExportArguments&, bool given) { return given ? "--compress" : std::string_view(); },
     {}},
    {&MeshFormatHolds::appended,
     [](const ExportArguments& a, bool) {
       return a.file.appended_data ? "--appended" : std::string_view();
     },
     {}},
    {&MeshFormatHolds::binary,
     [](const ExportArguments& a, bool) { return a.file.binary ? "--binary" : std::string_view(); },
     {}},
    // The solvers' formats hold groups, not cell data: the colours would be lost unsaid.
    {&MeshFormatHolds::cell_colours,
     [](const ExportArguments& a, bool) {
       return a.file.cell_colours ? "--cell-colors" : std::string_view();
     },
     "'--materials' groups the cells of %s files by colour"},
    {&MeshFormatHolds::boundaries,
     [](const ExportArguments& a, bool) {
       return a.boundaries ? "--boundaries" : std::string_view();
     },
     {}},
    {&MeshFormatHolds::materials,
     [](const ExportArguments& a, bool) {
       return a.materials ? "--materials" : std::string_view();
     },
     {}},
    {&MeshFormatHolds::property_arrays,
     [](const ExportArguments& a, bool) {
       return a.file.property_arrays ? "--property-arrays" : std::string_view();
     },
     {}},
    {&MeshFormatHolds::element_families,
     [](const ExportArguments& a, bool) {
       return a.elements_named ? "--elements" : std::string_view();
     },
     {}},
    {&MeshFormatHolds::pieces,
     [](const ExportArguments& a, bool) { return ConformingOption(a.refinement.conforming); },
     {}},
    {&MeshFormatHolds::triangles,
     [](const ExportArguments& a, bool) {
       const ConformingKind kind = a.refinement.conforming;
       return kind == ConformingKind::kTriangles || kind == ConformingKind::kMixed
                  ? ConformingOption(kind)
                  : std::string_view();
     },
     {}},
};

// "vtk", "vtk and vtu", "vtk, vtu and msh".
std::string Listed(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string Refusal(std::string_view option, const HeldOption& held) {
  std::vector<std::string_view> holding, others;
  for (const writers::MeshFormatRow& row : writers::kMeshFormats)
    (row.holds.*held.needs ? holding : others).push_back(row.name);
  const std::string quoted = "'" + std::string(option) + "'";
  if (holding.empty()) return quoted + " applies to none of the formats";
  if (holding.size() == 1) return quoted + " applies to '--format " + Listed(holding) + "' only";
  std::string refusal = quoted + " applies to the " + Listed(holding) + " formats";
  if (!held.otherwise.empty()) {
    std::string otherwise(held.otherwise);
    otherwise.replace(otherwise.find("%s"), 2, Listed(others));
    refusal += "; " + otherwise;
  }
  return refusal;
}

}  // namespace

std::string CheckFormatHolds(const ExportArguments& a, bool compression_given) {
  const MeshFormatHolds& holds = writers::RowOf(a.file.format).holds;
  for (const HeldOption& held : kHeldOptions) {
    const std::string_view option = held.asked(a, compression_given);
    if (!option.empty() && !(holds.*held.needs)) return Refusal(option, held);
  }
  return {};
}

}  // namespace quadmesh
