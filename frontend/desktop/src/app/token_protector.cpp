#include "frontend/desktop/src/app/token_protector.h"

#include <fcntl.h>
#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "absl/log/log.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = GCM_DIGEST_SIZE;

std::mutex& protectorMutex() {
  static std::mutex mutex;
  return mutex;
}

bool fillRandom(unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool readKey(const std::string& path, unsigned char* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
            st.st_size == static_cast<off_t>(kKeySize) &&
            ::read(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize);
  ::close(fd);
  return ok;
}

// Writes a new key to a private temporary file and links it into place, so that a concurrent
// creator or a crash never leaves a partial key file.
bool createKey(const std::string& path) {
  unsigned char key[kKeySize];
  if (!fillRandom(key, kKeySize)) return false;
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  fchmod(fd, 0600);
  bool ok = ::write(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize) && fsync(fd) == 0;
  ::close(fd);
  std::memset(key, 0, sizeof key);
  if (ok) ok = ::link(name.data(), path.c_str()) == 0 || errno == EEXIST;
  ::unlink(name.data());
  return ok;
}

std::string base64Encode(const std::vector<unsigned char>& data) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(out.data()), data.size(), data.data());
  return out;
}

std::optional<std::vector<unsigned char>> base64Decode(const std::string& text) {
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::vector<unsigned char> out(BASE64_DECODE_LENGTH(text.size()));
  size_t length = out.size();
  if (!base64_decode_update(&ctx, &length, out.data(), text.size(), text.data()) ||
      !base64_decode_final(&ctx))
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

TokenProtector::TokenProtector(std::string keyFile)
    : keyFileSource_([keyFile = std::move(keyFile)] { return keyFile; }) {}

TokenProtector::TokenProtector(std::function<std::string()> keyFileSource)
    : keyFileSource_(std::move(keyFileSource)) {}

TokenProtector& TokenProtector::instance() {
  static TokenProtector protector(std::function<std::string()>([] {
    std::string folder = platform::platformStateFolder();
    return folder.empty() ? std::string() : folder + "/token-protection.key";
  }));
  return protector;
}

bool TokenProtector::isProtected(const std::string& value) {
  return value.rfind(kProtectedPrefix, 0) == 0;
}

bool TokenProtector::loadKey() {
  std::string keyFile = keyFileSource_();
  if (loaded_ && keyFile == loadedFrom_) return haveKey_;
  loaded_ = true;
  loadedFrom_ = keyFile;
  haveKey_ = !keyFile.empty() && (readKey(keyFile, key_) || (createKey(keyFile) && readKey(keyFile, key_)));
  if (!haveKey_) LOG(ERROR) << "[Storage] token protection key unavailable: " << keyFile;
  return haveKey_;
}

std::string TokenProtector::protect(const std::string& clear) {
  std::lock_guard lock(protectorMutex());
  if (!loadKey()) return {};
  std::vector<unsigned char> blob(kNonceSize + clear.size() + kTagSize);
  if (!fillRandom(blob.data(), kNonceSize)) return {};
  gcm_aes256_ctx ctx;
  gcm_aes256_set_key(&ctx, key_);
  gcm_aes256_set_iv(&ctx, kNonceSize, blob.data());
  gcm_aes256_encrypt(&ctx, clear.size(), blob.data() + kNonceSize,
                     reinterpret_cast<const uint8_t*>(clear.data()));
  gcm_aes256_digest(&ctx, kTagSize, blob.data() + kNonceSize + clear.size());
  return kProtectedPrefix + base64Encode(blob);
}

std::optional<std::string> TokenProtector::unprotect(const std::string& value) {
  if (!isProtected(value)) return std::nullopt;
  auto blob = base64Decode(value.substr(std::strlen(kProtectedPrefix)));
  std::lock_guard lock(protectorMutex());
  if (!blob || blob->size() < kNonceSize + kTagSize || !loadKey()) return std::nullopt;
  size_t length = blob->size() - kNonceSize - kTagSize;
  std::string clear(length, '\0');
  gcm_aes256_ctx ctx;
  gcm_aes256_set_key(&ctx, key_);
  gcm_aes256_set_iv(&ctx, kNonceSize, blob->data());
  gcm_aes256_decrypt(&ctx, length, reinterpret_cast<uint8_t*>(clear.data()), blob->data() + kNonceSize);
  uint8_t tag[kTagSize];
  gcm_aes256_digest(&ctx, kTagSize, tag);
  if (!memeql_sec(tag, blob->data() + kNonceSize + length, kTagSize)) return std::nullopt;
  return clear;
}

}  // namespace tovra
