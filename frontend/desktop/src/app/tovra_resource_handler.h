#pragma once
// The local origin "velquin://localhost": the web front end's files from the web-content root,
// and the avatar route, answered by one resource handler per request.

#include <atomic>
#include <functional>
#include <string>

#include "platform/cef/src/cef_resource_handler.h"

namespace cefview {

// A handler that knows its root directory and declines every request on its own.
class SchemeResourceHandler : public CefResourceHandler {
 public:
  explicit SchemeResourceHandler(std::string rootDirectory) : rootDirectory_(std::move(rootDirectory)) {}
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                          CefString& redirectUrl) override {
    responseLength = 0;
  }
  bool Read(void* dataOut, int bytesToRead, int& bytesRead,
            CefRefPtr<CefResourceReadCallback> callback) override {
    bytesRead = 0;
    return false;
  }
  void Cancel() override {}

 protected:
  std::string rootDirectory_;
};

}  // namespace cefview

namespace tovra {

inline constexpr const char* kSchemeName = "velquin";
inline constexpr const char* kSchemeDomain = "localhost";
inline constexpr int kSchemeOptions = CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_DISPLAY_ISOLATED |
                                      CEF_SCHEME_OPTION_SECURE | CEF_SCHEME_OPTION_CORS_ENABLED |
                                      CEF_SCHEME_OPTION_FETCH_ENABLED;

class TovraResourceHandler : public cefview::SchemeResourceHandler {
 public:
  explicit TovraResourceHandler(std::string rootDirectory)
      : SchemeResourceHandler(std::move(rootDirectory)) {}

  bool Open(CefRefPtr<CefRequest> request, bool& handleRequest, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                          CefString& redirectUrl) override;
  bool Read(void* dataOut, int bytesToRead, int& bytesRead,
            CefRefPtr<CefResourceReadCallback> callback) override;
  void Cancel() override { cancelled_.exchange(true); }

  // Filled by the avatar route before it lets CEF continue.
  void setResponse(int status, std::string mimeType, std::string data);
  bool cancelled() const { return cancelled_; }

 private:
  std::string data_;
  std::string mimeType_;
  int64_t readOffset_ = 0;
  int status_ = 200;
  std::atomic<bool> cancelled_{false};
};

// The avatar route: takes a request under "velquin://localhost/_avatar?u=", sets the
// handle-request flag itself and fills the handler later.
using AvatarRoute = std::function<void(CefRefPtr<TovraResourceHandler> handler, CefRefPtr<CefRequest> request,
                                       bool& handleRequest, CefRefPtr<CefCallback> callback)>;
void setAvatarRoute(AvatarRoute route);

// The absolute path of `relative` below `root`, or empty when it is refused or leaves the root.
std::string resolveResourcePath(const std::string& root, const std::string& relative);
std::string mimeTypeForPath(const std::string& path);

// The scheme registration every process makes, and the browser's handler factory for the root.
void registerCustomScheme(CefSchemeRegistrar& registrar);
bool registerSchemeHandlerFactory(const std::string& rootDirectory);

}  // namespace tovra
