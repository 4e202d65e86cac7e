#pragma once
// Sign-in tokens at rest: AES-256-GCM under a per-user key kept in a file only its owner may
// read (the stand-in for the system's per-user data protection). The protected form is text
// without CR or LF.

#include <functional>
#include <optional>
#include <string>

namespace tovra {

inline constexpr const char* kProtectedPrefix = "v1:";

class TokenProtector {
 public:
  // The key file lives in `keyFile`; it is created (mode 0600) with a fresh random key on first use.
  explicit TokenProtector(std::string keyFile);
  // The process-wide protector, keyed by a file in the per-user state folder (looked up on each
  // use, so that a changed folder takes effect).
  static TokenProtector& instance();

  // Empty when no key is available.
  std::string protect(const std::string& clear);
  // The clear text of a protected value; none when it does not open (wrong key, damaged).
  std::optional<std::string> unprotect(const std::string& value);
  static bool isProtected(const std::string& value);

 private:
  explicit TokenProtector(std::function<std::string()> keyFileSource);
  bool loadKey();
  std::function<std::string()> keyFileSource_;
  std::string loadedFrom_;
  bool loaded_ = false;
  bool haveKey_ = false;
  unsigned char key_[32] = {};
};

}  // namespace tovra
