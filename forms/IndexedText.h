#pragma once

#include <memory>
#include <string_view>

#include "forms/LineIndex.h"

namespace forms {

// A text that lives elsewhere (a mapped file), with the line index made while it
// was written. `owner` keeps the bytes alive as long as any text box shows them.
struct IndexedText {
  std::string_view bytes;
  LineIndex lines;
  std::shared_ptr<const void> owner;
};

}  // namespace forms
