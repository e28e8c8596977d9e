#include "forms/PictureFile.h"

#include <utility>

#include "forms/BmpReader.h"
#include "forms/Errors.h"
#include "forms/MappedFile.h"

namespace forms {

TBitmap LoadBitmapFile(const std::string& path) {
  const MappedFile::OpenResult opened = MappedFile::Open(path);
  if (!opened.file) throw EFormError("Cannot open file " + path);
  const auto bytes = opened.file->Bytes();
  if (bytes.empty()) return TBitmap::EmptyPicture();
  BmpResult result = DecodeBmp(bytes, opened.file);
  switch (result.error) {
    case BmpError::kNone:
      return std::move(result.bitmap);
    case BmpError::kTooLarge:
      throw EOutOfResources(BmpErrorText(result.error));
    default:
      throw EFormError(BmpErrorText(result.error));
  }
}

}  // namespace forms
