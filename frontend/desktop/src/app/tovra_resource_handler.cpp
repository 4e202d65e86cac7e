#include "frontend/desktop/src/app/tovra_resource_handler.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "absl/log/log.h"
#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/image_proxy_service.h"
#include "frontend/desktop/src/app/native_access_policy.h"
#include "platform/cef/src/cef_uri.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

std::mutex& avatarMutex() {
  static std::mutex mutex;
  return mutex;
}

AvatarImageService& avatarService() {
  static AvatarImageService service;
  return service;
}

std::string handledPrefix() {
  return std::string(AppConfig::kResourceOrigin) + "/";
}

class Factory : public CefSchemeHandlerFactory {
 public:
  explicit Factory(std::string root) : root_(std::move(root)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new TovraResourceHandler(root_);
  }

 private:
  std::string root_;
};

}  // namespace

void setAvatarImageService(AvatarImageService service) {
  std::lock_guard lock(avatarMutex());
  avatarService() = std::move(service);
}

bool extractAvatarTarget(const std::string& requestUrl, std::string& target) {
  static constexpr std::string_view kMarker = "_avatar?u=";
  size_t at = requestUrl.find(kMarker);
  if (at == std::string::npos) return false;
  std::string value = requestUrl.substr(at + kMarker.size());
  value = value.substr(0, value.find_first_of("&#"));
  if (value.empty()) return false;
  target = cef::percentDecodeAll(value);
  return !target.empty();
}

void onAvatarImageReady(CefRefPtr<TovraResourceHandler> handler, CefRefPtr<CefCallback> callback,
                        const ImageData& image) {
  if (!handler || handler->cancelled()) return;
  handler->setResponse(image.status > 0 ? image.status : 502,
                       image.mimeType.empty() ? "application/octet-stream" : image.mimeType, image.body);
  if (callback) callback->Continue();
}

void TovraResourceHandler::handleAvatarRequest(CefRefPtr<CefRequest> request, bool& handleRequest,
                                               CefRefPtr<CefCallback> callback) {
  const std::string url = request->GetURL().ToString();
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  auto originHeader = headers.find("Origin");
  std::string origin = originHeader == headers.end() ? std::string() : originHeader->second.ToString();
  if (!origin.empty() && origin != AppConfig::kResourceOrigin) {
    LOG(WARNING) << "[AvatarProxy] rejected cross-origin request, origin=" << origin;
    handleRequest = true;
    setResponse(403, "text/plain", {});
    return;
  }
  AvatarImageService service;
  {
    std::lock_guard lock(avatarMutex());
    service = avatarService();
  }
  if (!service.isAllowedUrl && !service.fetch) {
    // The process-wide image proxy.
    service.isAllowedUrl = &ImageProxyService::isAllowedUrl;
    service.fetch = [](const std::string& target, std::function<void(const ImageData&)> done) {
      ImageProxyService::instance().fetch(target, std::move(done));
    };
  }
  std::string target;
  if (!extractAvatarTarget(url, target) || !service.isAllowedUrl || !service.isAllowedUrl(target) ||
      !service.fetch) {
    LOG(WARNING) << "[AvatarProxy] rejected url=" << url;
    handleRequest = true;
    setResponse(403, "text/plain", {});
    return;
  }
  handleRequest = false;
  CefRefPtr<TovraResourceHandler> self(this);
  service.fetch(target,
                [self, callback](const ImageData& image) { onAvatarImageReady(self, callback, image); });
}

std::string mimeTypeForPath(const std::string& path) {
  static const std::pair<const char*, const char*> kTable[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "application/javascript"},
      {".mjs", "application/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".xml", "application/xml"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  };
  for (const auto& [suffix, type] : kTable)
    if (path.ends_with(suffix)) return type;
  return "application/octet-stream";
}

std::string resolveResourcePath(const std::string& root, const std::string& relative) {
  if (root.empty() || relative.empty()) return {};
  if (relative.find_first_of("\\:\r\n") != std::string::npos) return {};
  if (relative.find('\0') != std::string::npos) return {};
  fs::path rel(relative);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return {};
  std::error_code ec;
  fs::path base = fs::weakly_canonical(fs::path(root), ec);
  if (ec) return {};
  fs::path target = fs::weakly_canonical(fs::path(root) / rel, ec);
  if (ec) return {};
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator of the root
    if (t == target.end() || *b != *t) return {};
  }
  if (t == target.end() || (t->empty() && std::next(t) == target.end())) return {};
  return target.string();
}

bool TovraResourceHandler::Open(CefRefPtr<CefRequest> request, bool& handleRequest,
                                CefRefPtr<CefCallback> callback) {
  const std::string url = request->GetURL().ToString();
  const std::string prefix = handledPrefix();
  if (url.compare(0, prefix.size(), prefix) != 0) {
    handleRequest = false;
    return false;
  }
  if (url.compare(0, prefix.size() + 10, prefix + "_avatar?u=") == 0) {
    handleAvatarRequest(request, handleRequest, callback);
    return true;
  }
  handleRequest = true;
  AppUrl app = parseAppUrl(url);
  if (app.origin.empty() || app.path.empty()) {
    status_ = 400;
    return true;
  }
  const std::string method = request->GetMethod().ToString();
  if (method != "GET" && method != "HEAD") {
    status_ = 400;
    return true;
  }
  std::string relative = app.path.rfind("/file/", 0) == 0 ? app.path.substr(6) : app.path.substr(1);
  relative =
      cef::uriDecode(relative, UU_SPACES | UU_PATH_SEPARATORS | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS);
  if (app.route == AppRoute::kFileWithId || app.route == AppRoute::kFile) relative = "index.html";
  std::string resolved = resolveResourcePath(rootDirectory_, relative);
  if (resolved.empty()) {
    status_ = 404;
    return true;
  }
  std::ifstream in(resolved, std::ios::binary);
  std::error_code ec;
  if (!in || fs::is_directory(resolved, ec)) {
    status_ = 404;
    return true;
  }
  // Read the file straight into the answer: one read of its known size, then whatever a file
  // that grew meanwhile still holds.
  data_.clear();
  const uintmax_t size = fs::file_size(resolved, ec);
  if (!ec && size > 0 && size < (uintmax_t{1} << 31)) {
    data_.resize(static_cast<size_t>(size));
    in.read(data_.data(), static_cast<std::streamsize>(size));
    data_.resize(static_cast<size_t>(in.gcount()));
  }
  if (in) {
    std::ostringstream rest;
    rest << in.rdbuf();
    data_ += rest.str();
  }
  mimeType_ = mimeTypeForPath(resolved);
  return true;
}

void TovraResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                                              CefString& redirectUrl) {
  response->SetStatus(status_);
  response->SetStatusText(status_ == 200 ? "OK" : "Error");
  response->SetMimeType(mimeType_);
  CefResponse::HeaderMap headers;
  response->GetHeaderMap(headers);
  headers.emplace("X-Content-Type-Options", "nosniff");
  if (mimeType_ == "text/html" || status_ >= 400) headers.emplace("Cache-Control", "no-store");
  if (mimeType_ == "text/html") headers.emplace("Referrer-Policy", "no-referrer");
  response->SetHeaderMap(headers);
  responseLength = static_cast<int64_t>(data_.size());
}

bool TovraResourceHandler::Read(void* dataOut, int bytesToRead, int& bytesRead,
                                CefRefPtr<CefResourceReadCallback> callback) {
  bytesRead = 0;
  if (readOffset_ < static_cast<int64_t>(data_.size()) && bytesToRead > 0) {
    int64_t n = std::min<int64_t>(static_cast<int64_t>(data_.size()) - readOffset_, bytesToRead);
    std::memcpy(dataOut, data_.data() + readOffset_, static_cast<size_t>(n));
    readOffset_ += n;
    bytesRead = static_cast<int>(n);
    return true;
  }
  return false;
}

void TovraResourceHandler::setResponse(int status, std::string mimeType, std::string data) {
  status_ = status;
  mimeType_ = std::move(mimeType);
  data_ = std::move(data);
}

void registerCustomScheme(CefSchemeRegistrar& registrar) {
  registrar.AddCustomScheme(kSchemeName, kSchemeOptions);
}

bool registerSchemeHandlerFactory(const std::string& rootDirectory) {
  return CefRegisterSchemeHandlerFactory(kSchemeName, kSchemeDomain, new Factory(rootDirectory));
}

}  // namespace tovra
