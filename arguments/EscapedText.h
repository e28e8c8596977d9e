#pragma once

#include <string>
#include <string_view>

namespace quadmesh {

// `text` as a message may echo it: a byte outside printable ASCII (NUL, an
// escape sequence that would recolour the terminal, a byte of UTF-8) is shown
// as \xNN, never written raw.
std::string Escaped(std::string_view text);

}  // namespace quadmesh
