#pragma once

#include <string>

#include "pictures/DecodedPicture.h"
#include "pictures/TBitmap.h"

namespace quadmesh::pictures {

// How a picture file is read.
enum class PictureReading {
  // Into memory of the program's own, once: the file may change or vanish
  // afterwards. Anything but a plain file is refused without waiting for it.
  // The reader is chosen by the name's extension, by the first bytes when the
  // extension is none of the known ones.
  kPrivateCopy,
  // A plain file is mapped, so a picture of many gigabytes costs no copy (see
  // TBitmap::SourceChanged for a file changed meanwhile); "-" (standard input),
  // a FIFO, a device, or a plain file that says it is empty but gives bytes
  // when read (/proc/self/status), is read as a stream, up to where the
  // picture's header says it ends. The first bytes choose the reader whenever
  // they are a known format's; the extension only when they are none.
  kMapOrStream,
};

// Loads a picture file: BMP, PNG, TIFF, PNM or JPEG (see PictureFormats), the
// reader chosen as `reading` says; BMP when neither the name nor the content
// tells. A zero-length file is an empty picture, not an error. Throws
// EFormError("Cannot open file <path>") with the system's reason when the path
// cannot be opened or read (a directory included), EFormError with the
// reader's text for a bad file ("PNG image is not valid", the decoding
// library's words as the detail; for kMapOrStream and content of no known
// format, "<path> is not a picture this program reads (BMP, ...)"), and
// EOutOfResources for a picture too large to decode. Mapped 24- and 32-bit BMP
// pictures are views that keep the file mapped.
// `limits` bound what may be decoded; a size their accept_size turns down
// throws ESizeRefused before any pixel is decoded.
TBitmap LoadBitmapFile(const std::string& path, PictureReading reading,
                       const DecodeLimits& limits = {});

// Writes the picture as a 24-bit BMP file; an earlier file survives a failure
// (EFormError "Cannot create file ...").
void SaveBitmapFile(const TBitmap& picture, const std::string& path);

}  // namespace quadmesh::pictures
