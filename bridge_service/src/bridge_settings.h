#pragma once

#include <string>

#include "bridge_service/src/https_server.h"

namespace bridge_service {

// Deployment values that are not built into the program: the certificate, its private key and the
// web origins allowed to open documents. They come from a JSON settings file and, overriding it,
// from environment variables:
//
//   TOVRA_BRIDGE_CONFIG      settings file (default: bridge_config.json beside the executable)
//   TOVRA_BRIDGE_CERT_PATH   PEM certificate file
//   TOVRA_BRIDGE_KEY_BASE64  private key: Base64 of its PKCS#1 DER, one line
//
// Settings file members: "cert_path" (relative paths are taken from the settings file's folder),
// "key_base64", and "allowed_origins": {"production"|"staging"|"test": {"origin": ..., "host": ...}}.
// Without any of them the certificate path is tls/cert.pem beside the executable.
inline constexpr const char* kConfigEnv = "TOVRA_BRIDGE_CONFIG";
inline constexpr const char* kCertPathEnv = "TOVRA_BRIDGE_CERT_PATH";
inline constexpr const char* kKeyEnv = "TOVRA_BRIDGE_KEY_BASE64";
inline constexpr const char* kConfigFileName = "bridge_config.json";

struct BridgeSettings {
  std::string cert_path;
  std::string key_base64;
  AllowedOriginTable allowed_origins;
};

// Reads the settings. A missing file is not an error; an unreadable or malformed file, or a member
// of the wrong type, is logged and left out. The key is never logged.
BridgeSettings LoadBridgeSettings();
// Parses settings text; `baseDir` resolves a relative cert_path. False when it is not a JSON object.
// The key's value is moved out of `text` (overwritten there) before the JSON parser reads it.
bool ParseBridgeSettings(std::string& text, const std::string& baseDir, BridgeSettings& settings);

}  // namespace bridge_service
