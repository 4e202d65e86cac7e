#pragma once
// Ed25519 checks of downloaded updates (nettle).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/winsparkle/src/appcast.h"

namespace winsparkle {

using PublicKey = std::array<uint8_t, kPublicKeySize>;

// The key from its Base64 text (44 characters); nullopt when it does not decode to 32 bytes.
std::optional<PublicKey> decodePublicKey(std::string_view base64);

// True when `signature` is the key's Ed25519 signature of `message`.
bool verifySignature(const PublicKey& key, std::string_view message,
                     const std::array<uint8_t, kSignatureSize>& signature);

}  // namespace winsparkle
