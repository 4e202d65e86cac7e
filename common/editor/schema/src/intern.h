#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace Schema {

// The callable the entity pools hand to internReferences(): given a schema type name ("string" for
// strings) and a pointer to a value of that type, it returns the value's 32-bit pool id, or
// 0xFFFFFFFF when no pool holds that type.
using InternFn = std::function<uint32_t(std::string_view typeName, const void* value)>;

}  // namespace Schema
