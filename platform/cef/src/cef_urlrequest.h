#pragma once
// Requests that the browser process makes itself (CefURLRequest) and the client that receives
// their progress, data and completion on the thread that created them. The network transport
// is pluggable: without one, no request can be created.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/cef/src/cef_resource_handler.h"

enum REFERRER_POLICY { REFERRER_POLICY_ORIGIN = 4 };

class CefURLRequestClient;

class CefURLRequest : public virtual CefBaseRefCounted {
 public:
  enum Status { UR_UNKNOWN = 0, UR_SUCCESS, UR_IO_PENDING, UR_CANCELED, UR_FAILED };

  // Null when no transport is installed or it refuses the request.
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
// Installs the transport that carries CefURLRequests (null removes it).
void setUrlTransport(UrlTransport transport);
}  // namespace cef
