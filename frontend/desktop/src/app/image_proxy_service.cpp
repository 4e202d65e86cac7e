#include "frontend/desktop/src/app/image_proxy_service.h"

#include "absl/log/log.h"
#include "frontend/desktop/src/app/app_config.h"
#include "platform/cef/src/cef_parse_url.h"
#include "platform/cef/src/cef_task.h"

namespace tovra {

struct ImageProxyService::Impl {
  mutable std::mutex mutex;
  std::unordered_map<std::string, ImageData> cache;
  std::deque<std::string> order;
  uint64_t cachedBytes = 0;

  void startRequest(const std::string& url, Callback callback);
  void onFetched(const Callback& callback, const std::string& url, const ImageData& data);
  void storeInCache(const std::string& url, const ImageData& data);
};

namespace {

void deliver(const ImageProxyService::Callback& callback, const ImageData& data) {
  if (CefCurrentlyOn(TID_UI))
    callback(data);
  else
    CefPostTask(TID_UI, [callback, data] { callback(data); });
}

}  // namespace

ImageProxyService& ImageProxyService::instance() {
  static ImageProxyService service;
  return service;
}

ImageProxyService::ImageProxyService() : impl_(std::make_unique<Impl>()) {}
ImageProxyService::~ImageProxyService() = default;

bool ImageProxyService::isAllowedUrl(const std::string& url) {
  cef::ParsedUrl parts;
  if (!cef::parseUrl(url, parts)) return false;
  if (parts.scheme != "https") return false;
  const std::string host = TOVRA_IMAGE_HOST;
  bool hostOk =
      parts.host == host || (parts.host.size() > host.size() + 1 && parts.host.ends_with("-" + host));
  if (!hostOk) return false;
  if (!parts.username.empty() || !parts.password.empty() || !parts.port.empty()) return false;
  const std::string& path = parts.path;
  if (path.empty() || path.size() > 2048 || path.rfind("//", 0) == 0) return false;
  if (path.find('\\') != std::string::npos || path.find("..") != std::string::npos) return false;
  for (unsigned char c : path)
    if (c < 0x20) return false;
  return true;
}

void ImageProxyService::fetch(const std::string& url, Callback callback) {
  if (!callback) return;
  if (!isAllowedUrl(url)) {
    deliver(callback, ImageData{403, {}, {}});
    return;
  }
  {
    std::unique_lock lock(impl_->mutex);
    auto it = impl_->cache.find(url);
    if (it != impl_->cache.end()) {
      ImageData copy = it->second;
      lock.unlock();
      deliver(callback, copy);
      return;
    }
  }
  Impl* impl = impl_.get();
  CefPostTask(TID_UI, [impl, url, callback] { impl->startRequest(url, callback); });
}

size_t ImageProxyService::cachedEntries() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->cache.size();
}

void ImageProxyService::Impl::startRequest(const std::string& url, Callback callback) {
  auto request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod("GET");
  request->SetReferrer(AppConfig::webBaseUrl() + "/", REFERRER_POLICY_ORIGIN);
  CefRefPtr<AvatarRequestClient> client = new AvatarRequestClient(
      url, [this, callback](const std::string& u, const ImageData& data) { onFetched(callback, u, data); });
  CefRefPtr<CefURLRequest> urlRequest = CefURLRequest::Create(request, client);
  if (!urlRequest) {
    // The transport refused the request (say, a blank in the query): answer at once.
    LOG(WARNING) << "[AvatarProxy] fetch failed status=502 url=" << url;
    onFetched(callback, url, ImageData{502, {}, {}});
    return;
  }
  CefPostDelayedTask(
      TID_UI,
      [urlRequest, client] {
        if (!client->completed()) urlRequest->Cancel();
      },
      kImageFetchTimeoutMs);
}

void ImageProxyService::Impl::onFetched(const Callback& callback, const std::string& url,
                                        const ImageData& data) {
  if (data.status == 200 && !data.body.empty()) storeInCache(url, data);
  callback(data);
}

void ImageProxyService::Impl::storeInCache(const std::string& url, const ImageData& data) {
  std::lock_guard lock(mutex);
  if (auto it = cache.find(url); it != cache.end()) {
    cachedBytes -= it->second.body.size();
    cache.erase(it);
    std::erase(order, url);
  }
  for (;;) {
    if (cache.empty() ||
        (cache.size() < kImageCacheEntries && cachedBytes + data.body.size() <= kImageCacheBytes)) {
      cache.emplace(url, data);
      cachedBytes += data.body.size();
      order.push_back(url);
      return;
    }
    std::string oldest = order.front();
    order.pop_front();
    if (auto it = cache.find(oldest); it != cache.end()) {
      cachedBytes -= it->second.body.size();
      cache.erase(it);
    }
  }
}

AvatarRequestClient::AvatarRequestClient(std::string url, Completion completion)
    : url_(std::move(url)), completion_(std::move(completion)) {}

void AvatarRequestClient::OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t, int64_t total) {
  if (total > static_cast<int64_t>(kAvatarSizeLimit) && request) request->Cancel();
}

void AvatarRequestClient::OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, size_t length) {
  if (body_.size() + length <= kAvatarSizeLimit)
    body_.append(static_cast<const char*>(data), length);
  else if (request)
    request->Cancel();
}

void AvatarRequestClient::OnRequestComplete(CefRefPtr<CefURLRequest> request) {
  if (completed_) return;
  completed_ = true;
  ImageData result;
  CefRefPtr<CefResponse> response = request ? request->GetResponse() : nullptr;
  if (request && request->GetRequestStatus() == CefURLRequest::UR_SUCCESS && response) {
    result.status = response->GetStatus();
    result.mimeType = response->GetMimeType().ToString();
  }
  bool failed = true;
  if (result.status != 200) {
  } else if (!result.mimeType.empty() && result.mimeType.compare(0, 6, "image/") != 0) {
    LOG(WARNING) << "[AvatarProxy] unexpected content type=" << result.mimeType << " url=" << url_;
    result.status = 502;
  } else {
    result.body = std::move(body_);
    if (result.body.empty()) {
      LOG(WARNING) << "[AvatarProxy] empty body url=" << url_;
      result.status = 502;
    } else {
      failed = false;
      if (result.mimeType.empty()) LOG(WARNING) << "[AvatarProxy] missing content type url=" << url_;
    }
  }
  if (failed) {
    LOG(WARNING) << "[AvatarProxy] fetch failed status=" << result.status << " url=" << url_;
    result.body.clear();
  }
  Completion done = std::move(completion_);
  completion_ = nullptr;
  if (done) done(url_, result);
}

}  // namespace tovra
