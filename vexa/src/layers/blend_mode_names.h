#pragma once

#include <cstdint>
#include <string_view>

namespace vexa {

// The document blend-mode number of a CSS "mix-blend-mode" name ("normal" 1 ... "luminosity" 18);
// 0 for a name not in the table. Names match exactly, letter case included.
int32_t BlendModeFromCssName(std::string_view name);

}  // namespace vexa
