/*
 * Turns platform file failures into EFormError for the error report; SaveWholeFile writes through
 * OutputFile, and a Write that throws skips Commit.
 */
#include "pictures/FileSave.h"

#include "pictures/Errors.h"
#include "platform/OutputFile.h"

namespace quadmesh::pictures {

void ThrowCannotCreate(const quadmesh::FileError& error) {
  throw EFormError("Cannot create file " + error.Path(), error.what());
}

void SaveWholeFile(const std::string& path, std::string_view data) {
  try {
    quadmesh::OutputFile file(path);
    file.Write(data);
    file.Commit();
  } catch (const quadmesh::FileError& error) {
    ThrowCannotCreate(error);
  }
}

}  // namespace quadmesh::pictures
