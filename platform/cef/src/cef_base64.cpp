#include "platform/cef/src/cef_base64.h"

#include <cstdint>
#include <string>

CefString CefBase64Encode(const void* data, size_t dataSize) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes) dataSize = 0;
  std::string out;
  out.reserve((dataSize + 2) / 3 * 4);
  for (size_t i = 0; i < dataSize; i += 3) {
    const size_t left = dataSize - i;
    const uint32_t chunk = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0u) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0u);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return CefString(out);
}
