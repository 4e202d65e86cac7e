#pragma once
// Remote images for the local origin: a narrow allow-list, an in-memory cache bounded by count
// and bytes, and downloads through CEF URL requests answered on the UI thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "frontend/desktop/src/app/tovra_resource_handler.h"
#include "platform/cef/src/cef_urlrequest.h"

// The image CDN that avatars come from: a setting of the build.
#ifndef TOVRA_IMAGE_HOST
#define TOVRA_IMAGE_HOST "images.corvane.localhost"
#endif

namespace tovra {

inline constexpr size_t kAvatarSizeLimit = 5242880;
inline constexpr size_t kImageCacheEntries = 100;
inline constexpr uint64_t kImageCacheBytes = 41943040;
inline constexpr int64_t kImageFetchTimeoutMs = 10000;

class ImageProxyService {
 public:
  using Callback = std::function<void(const ImageData&)>;
  static ImageProxyService& instance();
  ImageProxyService();
  ~ImageProxyService();

  static bool isAllowedUrl(const std::string& url);
  void fetch(const std::string& url, Callback callback);
  size_t cachedEntries() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Downloads one image for the service and judges the answer.
class AvatarRequestClient : public CefURLRequestClient {
 public:
  using Completion = std::function<void(const std::string& url, const ImageData& data)>;
  AvatarRequestClient(std::string url, Completion completion);

  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override;
  void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) override;
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, size_t length) override;
  bool completed() const { return completed_; }

 private:
  std::string url_;
  Completion completion_;
  std::string body_;
  bool completed_ = false;
};

}  // namespace tovra
