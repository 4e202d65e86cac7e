#include "bridge_service/src/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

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

  BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
  if (!keyBio) return Fail("TLS: Failed to create key BIO");
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, NoPassword, nullptr);
  BIO_free(keyBio);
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
