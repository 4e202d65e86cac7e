#pragma once
// Test updates signed the way the release process signs them: an Ed25519 key made with
// `openssl genpkey`, signatures made with `openssl pkeyutl -sign -rawin`.

#include <string>

namespace winsparkle::testing {

class UpdateSigner {
 public:
  // Makes a key in `folder` (which must exist).
  explicit UpdateSigner(std::string folder);
  bool ok() const { return !publicKeyBase64_.empty(); }
  // The 32-byte public key in Base64 (44 characters).
  const std::string& publicKeyBase64() const { return publicKeyBase64_; }
  // The Base64 signature of `bytes`; empty when openssl fails.
  std::string sign(const std::string& bytes) const;

 private:
  std::string folder_;
  std::string publicKeyBase64_;
};

// Writes `bytes` to `path`; false on failure.
bool writeTextFile(const std::string& path, const std::string& bytes);
std::string readTextFile(const std::string& path);
// Runs a command line made only of our own temporary paths; its exit status.
int runCommand(const std::string& command);
std::string base64(const std::string& bytes);
// A fresh temporary folder below /tmp.
std::string makeTempFolder();
void removeTree(const std::string& folder);

}  // namespace winsparkle::testing
