#pragma once
// Requests that the browser process makes itself (CefURLRequest) and the client that receives
// their progress, data and completion on the thread that created them. The network transport
// is pluggable; the built-in one carries http and https over libcurl (GnuTLS).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/cef/src/cef_resource_handler.h"

enum REFERRER_POLICY { REFERRER_POLICY_ORIGIN = 4 };

class CefURLRequestClient;

class CefURLRequest : public virtual CefBaseRefCounted {
 public:
  enum Status { UR_UNKNOWN = 0, UR_SUCCESS, UR_IO_PENDING, UR_CANCELED, UR_FAILED };

  // Null when the transport refuses the request (the built-in one refuses URLs that are not
  // http(s) or hold blanks or control characters, and header texts that hold line breaks).
  static CefRefPtr<CefURLRequest> Create(CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefURLRequestClient> client);

  virtual CefRefPtr<CefRequest> GetRequest() = 0;
  virtual CefRefPtr<CefURLRequestClient> GetClient() = 0;
  virtual Status GetRequestStatus() = 0;
  // Null until response headers arrived.
  virtual CefRefPtr<CefResponse> GetResponse() = 0;
  virtual void Cancel() = 0;
};

class CefURLRequestClient : public virtual CefBaseRefCounted {
 public:
  virtual void OnRequestComplete(CefRefPtr<CefURLRequest> request) = 0;
  virtual void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) {}
  virtual void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) {}
  virtual void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, size_t length) {}
};

namespace cef {
using UrlTransport = std::function<CefRefPtr<CefURLRequest>(CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefURLRequestClient> client)>;
// Installs the transport that carries CefURLRequests (null restores the built-in one).
void setUrlTransport(UrlTransport transport);

// Settings of the built-in transport, read when a request is created.
struct NetworkSettings {
  // PEM file of the certificate authorities that servers must chain to; empty: the system's.
  std::string caFile;
  // "host:port" -> a loopback port: connections meant for host:port go to 127.0.0.1 there
  // (tests serve a real host name from a local server).
  std::map<std::string, int> loopbackPorts;
};
void setNetworkSettings(NetworkSettings settings);
NetworkSettings networkSettings();

// The built-in transport. Each request runs on a thread of its own; the client hears from it on
// the named CEF thread that created the request (on the request's own thread when none did).
// Names below ".localhost" resolve to the loopback interface without asking any resolver.
CefRefPtr<CefURLRequest> createNetworkRequest(CefRefPtr<CefRequest> request,
                                              CefRefPtr<CefURLRequestClient> client);
// False for URLs the built-in transport refuses: not http(s), not parseable, or holding a blank
// or a control character.
bool isAcceptableNetworkUrl(const std::string& url);
}  // namespace cef
