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

  // The avatar route: answers at once when the request is refused, else later.
  void handleAvatarRequest(CefRefPtr<CefRequest> request, bool& handleRequest,
                           CefRefPtr<CefCallback> callback);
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

// One downloaded image as the image proxy hands it over; status 0 when no response came.
struct ImageData {
  int status = 0;
  std::string mimeType;
  std::string body;
};

// What the avatar route needs of the image proxy: its allow-list and an asynchronous fetch whose
// completion runs once, on the UI thread. Without one the process-wide image proxy serves.
struct AvatarImageService {
  std::function<bool(const std::string& url)> isAllowedUrl;
  std::function<void(const std::string& url, std::function<void(const ImageData&)> done)> fetch;
};
void setAvatarImageService(AvatarImageService service);

// The image URL carried after "_avatar?u=", percent-decoded; false when there is none.
bool extractAvatarTarget(const std::string& requestUrl, std::string& target);
// Fills the handler from the fetched image and lets CEF continue, unless the request was cancelled.
void onAvatarImageReady(CefRefPtr<TovraResourceHandler> handler, CefRefPtr<CefCallback> callback,
                        const ImageData& image);

// The absolute path of `relative` below `root`, or empty when it is refused or leaves the root.
std::string resolveResourcePath(const std::string& root, const std::string& relative);
std::string mimeTypeForPath(const std::string& path);

// The scheme registration every process makes, and the browser's handler factory for the root.
void registerCustomScheme(CefSchemeRegistrar& registrar);
bool registerSchemeHandlerFactory(const std::string& rootDirectory);

}  // namespace tovra
