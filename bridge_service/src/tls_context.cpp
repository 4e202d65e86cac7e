// d2i_RSAPrivateKey is the one decoder of the key that reads straight from our buffer; OpenSSL 3
// marks it deprecated in favour of its decoder framework, which copies the input without wiping it.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "bridge_service/src/tls_context.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <string_view>

#include "bridge_service/src/bridge_log.h"

namespace bridge_service {

namespace {
// Refuses to ask for a pass phrase: the key is configuration data, never read from a terminal.
int NoPassword(char*, int, int, void*) {
  return 0;
}

bool Fail(const char* message) {
  WriteLog(LogLevel::Error, message);
  ERR_clear_error();
  return false;
}

constexpr std::string_view kKeyBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr std::string_view kKeyEnd = "-----END RSA PRIVATE KEY-----";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The DER inside a PKCS#1 RSA private key PEM, decoded straight into `der` (sized once, so no
// reallocation leaves a copy behind). False when the markers or the Base64 are not right.
bool DecodeKeyPem(const std::string& pem, std::string& der) {
  size_t begin = pem.find(kKeyBegin);
  size_t end = pem.find(kKeyEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return false;
  std::string_view body(pem.data() + begin + kKeyBegin.size(), end - begin - kKeyBegin.size());
  der.assign(body.size() / 4 * 3 + 3, '\0');
  size_t out = 0;
  unsigned bits = 0;
  int count = 0;
  int padding = 0;
  for (char c : body) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0 || padding) return false;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count % 4 == 0) {
      der[out++] = static_cast<char>(bits >> 16);
      der[out++] = static_cast<char>(bits >> 8);
      der[out++] = static_cast<char>(bits);
      bits = 0;
    }
  }
  int rest = count % 4;
  if (rest == 1 || padding > 2 || (padding && rest + padding != 4)) return false;
  if (rest >= 2) der[out++] = static_cast<char>(bits >> (rest == 2 ? 4 : 10));
  if (rest == 3) der[out++] = static_cast<char>(bits >> 2);
  bits = 0;
  der.resize(out);
  return out > 0;
}

// The RSA key of the PEM text, or null. Every copy made on the way is wiped.
EVP_PKEY* ReadRsaKey(const std::string& pem) {
  std::string der;
  EVP_PKEY* key = nullptr;
  if (DecodeKeyPem(pem, der)) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    RSA* rsa = d2i_RSAPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    if (rsa) {
      key = EVP_PKEY_new();
      if (!key || EVP_PKEY_assign_RSA(key, rsa) != 1) {
        RSA_free(rsa);
        EVP_PKEY_free(key);
        key = nullptr;
      }
    }
  }
  OPENSSL_cleanse(der.data(), der.size());
  return key;
}
}  // namespace

bool TlsContext::Init() {
  if (ctx_) return true;
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return Fail("TLS: Failed to create SSL_CTX");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  ctx_ = ctx;
  WriteLog(LogLevel::Info, "TLS: Context initialized");
  return true;
}

bool TlsContext::LoadCertificate(const std::string& certPem, const std::string& keyPem) {
  if (!ctx_) return Fail("TLS: SSL_CTX not initialized");
  if (certPem.empty() || keyPem.empty()) return Fail("TLS: Certificate or key is empty");

  BIO* certBio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  if (!certBio) return Fail("TLS: Failed to create certificate BIO");
  X509* cert = PEM_read_bio_X509(certBio, nullptr, NoPassword, nullptr);
  BIO_free(certBio);
  if (!cert) return Fail("TLS: Failed to parse certificate");
  int used = SSL_CTX_use_certificate(ctx_, cert);
  X509_free(cert);
  if (used < 1) return Fail("TLS: Failed to use certificate");

  // Decoded here rather than by OpenSSL's PEM reader, which leaves copies of the key text and of
  // its DER in freed memory.
  EVP_PKEY* key = ReadRsaKey(keyPem);
  if (!key) return Fail("TLS: Failed to parse private key");
  // OpenSSL 3 refuses a key that does not fit the installed certificate already here; tell that
  // case apart from a key the context cannot use at all.
  X509* installed = SSL_CTX_get0_certificate(ctx_);
  if (installed && X509_check_private_key(installed, key) != 1) {
    EVP_PKEY_free(key);
    return Fail("TLS: Private key does not match certificate");
  }
  used = SSL_CTX_use_PrivateKey(ctx_, key);
  EVP_PKEY_free(key);
  if (used < 1) return Fail("TLS: Failed to use private key");

  if (SSL_CTX_check_private_key(ctx_) == 0) return Fail("TLS: Private key does not match certificate");
  WriteLog(LogLevel::Info, "TLS: Certificate loaded successfully");
  return true;
}

void TlsContext::Free() {
  if (ctx_) SSL_CTX_free(ctx_);
  ctx_ = nullptr;
}

}  // namespace bridge_service
