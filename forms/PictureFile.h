#pragma once

#include <string>

#include "forms/TBitmap.h"

namespace forms {

// Loads a BMP file. A zero-length file is an empty picture, not an error.
// Throws EFormError("Cannot open file <path>") when the path cannot be opened or
// mapped (a directory included), EFormError with the decoder's text for a bad
// file, and EOutOfResources for a picture too large to decode.
// 24- and 32-bit pictures are views that keep the file mapped while they live.
TBitmap LoadBitmapFile(const std::string& path);

}  // namespace forms
