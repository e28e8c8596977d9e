#pragma once

#include <string>

#include "forms/TBitmap.h"

namespace forms {

// The picture as a 24-bit uncompressed BMP file (40-byte info header, bottom-up rows).
std::string EncodeBmp24(const TBitmap& picture);

// Writes it to `path`; an earlier file survives a failure (EFormError "Cannot create file ...").
void SaveBitmapFile(const TBitmap& picture, const std::string& path);

}  // namespace forms
