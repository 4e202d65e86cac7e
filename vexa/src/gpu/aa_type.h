#pragma once

#include <cstdint>

namespace vexa {

// How a draw smooths its edges: not at all, by coverage in the shader, or by multisampling.
enum class AAType : uint32_t { None = 0, Coverage = 1, MSAA = 2 };

}  // namespace vexa
