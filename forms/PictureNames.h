#pragma once

#include "pictures/Errors.h"
#include "pictures/FileSave.h"
#include "pictures/PictureFile.h"
#include "pictures/TBitmap.h"
#include "pictures/TColor.h"

// The form layer speaks of its pictures, colours and errors by the names its
// controls and handlers have always used (Image1->Picture->Bitmap, clBlack,
// EFormError); the pictures themselves live in their own library.
namespace forms {

using quadmesh::pictures::clBlack;
using quadmesh::pictures::clLime;
using quadmesh::pictures::clRed;
using quadmesh::pictures::clWhite;
using quadmesh::pictures::ColorFromBgr;
using quadmesh::pictures::EFormError;
using quadmesh::pictures::EOutOfResources;
using quadmesh::pictures::ESizeRefused;
using quadmesh::pictures::LoadBitmapFile;
using quadmesh::pictures::PackPixel;
using quadmesh::pictures::PictureReading;
using quadmesh::pictures::SaveBitmapFile;
using quadmesh::pictures::SaveWholeFile;
using quadmesh::pictures::TBitmap;
using quadmesh::pictures::TColor;
using quadmesh::pictures::ThrowCannotCreate;

}  // namespace forms
