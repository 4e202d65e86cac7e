#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace bridge_service {

// The server's one OpenSSL context: TLS 1.2 or later, one certificate and its private key.
// Written only before the server's threads start; read-only while connections use it.
class TlsContext {
 public:
  TlsContext() = default;
  ~TlsContext() { Free(); }
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  bool Init();
  // Installs the first certificate of `certPem` and the private key of `keyPem`; false (with a
  // "TLS: " log line) when either is unusable or they do not belong together.
  bool LoadCertificate(const std::string& certPem, const std::string& keyPem);
  void Free();
  SSL_CTX* Handle() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
};

}  // namespace bridge_service
