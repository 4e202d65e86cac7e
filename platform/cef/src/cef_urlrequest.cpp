#include "platform/cef/src/cef_urlrequest.h"

#include <mutex>

namespace {

std::mutex& transportMutex() {
  static std::mutex mutex;
  return mutex;
}

cef::UrlTransport& transport() {
  static cef::UrlTransport t;
  return t;
}

}  // namespace

CefRefPtr<CefURLRequest> CefURLRequest::Create(CefRefPtr<CefRequest> request,
                                               CefRefPtr<CefURLRequestClient> client) {
  cef::UrlTransport t;
  {
    std::lock_guard lock(transportMutex());
    t = transport();
  }
  if (!request || !client) return nullptr;
  return t ? t(request, client) : cef::createNetworkRequest(request, client);
}

namespace cef {
void setUrlTransport(UrlTransport t) {
  std::lock_guard lock(transportMutex());
  transport() = std::move(t);
}
}  // namespace cef
