#include "platform/winsparkle/src/update_signature.h"

#include <nettle/eddsa.h>

#include <algorithm>

namespace winsparkle {

static_assert(ED25519_KEY_SIZE == kPublicKeySize && ED25519_SIGNATURE_SIZE == kSignatureSize);

std::optional<PublicKey> decodePublicKey(std::string_view base64) {
  auto bytes = decodeBase64(base64);
  if (!bytes || bytes->size() != kPublicKeySize) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

bool verifySignature(const PublicKey& key, std::string_view message,
                     const std::array<uint8_t, kSignatureSize>& signature) {
  return ed25519_sha512_verify(key.data(), message.size(), reinterpret_cast<const uint8_t*>(message.data()),
                               signature.data()) == 1;
}

}  // namespace winsparkle
