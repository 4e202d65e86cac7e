#include "vexa/src/core/bytes_key.h"

#include <cstring>

#include "vexa/src/core/unique_id.h"

namespace vexa {

void BytesKey::write(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  values_.push_back(bits);
}

size_t BytesKeyHasher::operator()(const BytesKey& key) const {
  return ResourceKey::HashWords(key.data(), key.size());
}

}  // namespace vexa
