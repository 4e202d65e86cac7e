// Path command bytes from documents, scaled by an arbitrary factor: the first four input bytes are
// the factor, the rest the commands. Whatever the bytes, the scaler reads and writes only within
// them, keeps the length and every opcode, and a factor of 1 gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/src/property/scale_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float factor = 2.0f;
  if (size >= 4) {
    std::memcpy(&factor, data, 4);
    data += 4;
    size -= 4;
  }
  // Exactly sized, so that any read or write past the end is caught by the address sanitizer.
  auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
  bytes->shrink_to_fit();
  entity::SharedBytes out = entity::scalePathCommands(bytes, factor);
  if (!out || out->size() != size) std::abort();
  if (std::memcmp(bytes->data(), data, size) != 0) std::abort();  // the input is never changed
  if (entity::isUnitScale(factor) && out != bytes) std::abort();
  // Opcodes stay where they were: walk the output as the scaler walks its input.
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at];
    if ((*out)[at] != op) std::abort();
    const size_t operands = op == 1 || op == 2 ? 2 : op == 3 ? 4 : op == 4 ? 6 : 0;
    if (operands * 4 > size - at - 1) {
      if (std::memcmp(out->data() + at, data + at, size - at) != 0) std::abort();
      break;
    }
    at += 1 + operands * 4;
  }
  return 0;
}
