#pragma once

#include <cstdint>
#include <optional>

// The "rekurzia" command: checks the picture, paints the preview, scans the
// picture into blocks and writes them to paratest.vtk, then shows the file's text.
void ExportMesh();

// The exponent k of an acceptable picture side 2^k (square, k from 1 to 16).
std::optional<int> AcceptedSideExponent(std::int32_t width, std::int32_t height);

inline constexpr const char* kMeshFileName = "paratest.vtk";
inline constexpr const char* kSizeMessage =
    "obrazok nieje stvorcovity alebo nema rozmer mocniny dvojky";
inline constexpr const char* kPointsPlaceholder = "---tu bude pocet bodovo---";
