#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resource {

// The 20 bytes that a 40-digit hexadecimal text spells (either case); empty for any other text.
std::vector<uint8_t> hash_from_hex(const std::string& text);

}  // namespace resource
