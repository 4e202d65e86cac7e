#include "platform/winsparkle/tests/support/update_signer.h"

#include <nettle/base64.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace winsparkle::testing {

bool writeTextFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int runCommand(const std::string& command) {
  return std::system(command.c_str());
}

std::string base64(const std::string& bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return out;
}

std::string makeTempFolder() {
  char pattern[] = "/tmp/tovra-winsparkle-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

void removeTree(const std::string& folder) {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

UpdateSigner::UpdateSigner(std::string folder) : folder_(std::move(folder)) {
  std::string key = folder_ + "/key.pem";
  std::string der = folder_ + "/pub.der";
  if (runCommand("openssl genpkey -algorithm ed25519 -out '" + key + "' 2>/dev/null") != 0) return;
  if (runCommand("openssl pkey -in '" + key + "' -pubout -outform DER -out '" + der + "' 2>/dev/null") != 0)
    return;
  std::string spki = readTextFile(der);
  if (spki.size() < 32) return;
  publicKeyBase64_ = base64(spki.substr(spki.size() - 32));
}

std::string UpdateSigner::sign(const std::string& bytes) const {
  std::string in = folder_ + "/to-sign.bin";
  std::string out = folder_ + "/signature.bin";
  if (!writeTextFile(in, bytes)) return {};
  if (runCommand("openssl pkeyutl -sign -rawin -inkey '" + folder_ + "/key.pem' -in '" + in + "' -out '" +
                 out + "' 2>/dev/null") != 0) {
    return {};
  }
  std::string signature = readTextFile(out);
  return signature.size() == 64 ? base64(signature) : std::string();
}

}  // namespace winsparkle::testing
