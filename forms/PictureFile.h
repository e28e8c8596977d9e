#pragma once

#include <string>

#include "codecs/DecodedPicture.h"
#include "codecs/TBitmap.h"

namespace forms {

// How a picture file is read.
enum class PictureReading {
  // Into memory of the program's own, once: the file may change or vanish
  // afterwards. Anything but a plain file is refused without waiting for it.
  kPrivateCopy,
  // A plain file is mapped, so a picture of many gigabytes costs no copy (see
  // TBitmap::SourceChanged for a file changed meanwhile); "-" (standard input),
  // a FIFO or a device is read to its end as a stream.
  kMapOrStream,
};

// Loads a picture file: BMP, PNG, TIFF or PNM, chosen by the name's extension
// in any case (see KindFromFileName), by the first bytes when the extension is
// none of those ("-" included). A zero-length file is an empty picture, not an
// error. Throws EFormError("Cannot open file <path>") with the system's reason
// when the path cannot be opened or read (a directory included), EFormError
// with the decoder's text for a bad file ("PNG image is not valid", the decoding
// library's words as the detail), and EOutOfResources for a picture too large to
// decode. Mapped 24- and 32-bit BMP pictures are views that keep the file mapped.
// `limits` bound what may be decoded; a size their accept_size turns down
// throws ESizeRefused before any pixel is decoded.
TBitmap LoadBitmapFile(const std::string& path, PictureReading reading,
                       const DecodeLimits& limits = {});

// Writes the picture as a 24-bit BMP file; an earlier file survives a failure
// (EFormError "Cannot create file ...").
void SaveBitmapFile(const TBitmap& picture, const std::string& path);

}  // namespace forms
