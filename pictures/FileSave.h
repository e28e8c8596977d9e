#pragma once

#include <string>
#include <string_view>

#include "platform/FileError.h"

namespace quadmesh::pictures {

// An output that failed, as the error report shows it: "Cannot create file
// <path>", with the system's reason beside it.
[[noreturn]] void ThrowCannotCreate(const quadmesh::FileError& error);

// Creates or replaces `path` with `data`, whole or not at all (see
// quadmesh::OutputFile); failures throw EFormError("Cannot create file <path>").
void SaveWholeFile(const std::string& path, std::string_view data);

}  // namespace quadmesh::pictures
