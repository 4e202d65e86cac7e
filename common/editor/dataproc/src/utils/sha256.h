#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dataproc {

// The SHA-256 digest (FIPS 180-4) of a byte range.
std::array<uint8_t, 32> sha256(const void* data, size_t size);
// The same digest written to `out` (32 bytes, big-endian).
void sha256(uint8_t* out, const void* data, size_t size);
// The digest of the text's bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string& text);

namespace detail {
// The digest with or without the processor's SHA instructions (callers check they exist).
std::array<uint8_t, 32> sha256With(const void* data, size_t size, bool useShaInstructions);
}  // namespace detail

}  // namespace dataproc
