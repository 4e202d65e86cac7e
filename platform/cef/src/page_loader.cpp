#include "platform/cef/src/page_loader.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/cef/src/cef_parse_url.h"
#include "platform/cef/src/cef_resource_handler.h"
#include "platform/cef/src/cef_uri.h"
#include "platform/cef/src/cef_urlrequest.h"

namespace cef {

namespace {

constexpr int kMaxRedirects = 10;
constexpr int kReadChunk = 256 * 1024;
constexpr int64_t kMaxReservedBody = int64_t{256} << 20;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool hasScheme(const std::string& ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
  for (char c : ref) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::multimap<std::string, std::string> lowerNames(const std::multimap<CefString, CefString>& headers) {
  std::multimap<std::string, std::string> out;
  for (const auto& [name, value] : headers) out.emplace(lower(name.ToString()), value.ToString());
  return out;
}

// Collects a network answer for the loader.
class CollectingClient : public CefURLRequestClient {
 public:
  CollectingClient(std::string url, std::function<void(const LoadedResource&)> done)
      : url_(std::move(url)), done_(std::move(done)) {}
  void OnDownloadData(CefRefPtr<CefURLRequest>, const void* data, size_t length) override {
    body_.append(static_cast<const char*>(data), length);
  }
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override {
    LoadedResource r;
    r.url = url_;
    CefRefPtr<CefResponse> response = request->GetResponse();
    if (request->GetRequestStatus() == CefURLRequest::UR_SUCCESS && response) {
      r.status = response->GetStatus();
      r.statusText = response->GetStatusText().ToString();
      r.mimeType = response->GetMimeType().ToString();
      CefResponse::HeaderMap headers;
      response->GetHeaderMap(headers);
      r.headers = lowerNames(headers);
      r.body = std::move(body_);
    }
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(r);
  }

 private:
  std::string url_;
  std::function<void(const LoadedResource&)> done_;
  std::string body_;
  IMPLEMENT_REFCOUNTING(CollectingClient);
};

void loadWithRedirects(const std::string& url, const std::string& method, LoadPurpose purpose, int redirects,
                       std::function<void(const LoadedResource&)> done);

// One request to a custom scheme's resource handler, as CEF drives it: open (now or after the
// handler's callback), headers, then reads until the handler reports the end.
class SchemeLoad : public CefCallback {
 public:
  SchemeLoad(std::string url, std::string method, LoadPurpose purpose, int redirects,
             CefRefPtr<CefResourceHandler> handler, CefRefPtr<CefRequest> request,
             std::function<void(const LoadedResource&)> done)
      : url_(std::move(url)),
        method_(std::move(method)),
        purpose_(purpose),
        redirects_(redirects),
        handler_(std::move(handler)),
        request_(std::move(request)),
        done_(std::move(done)) {}

  void start() {
    bool handleNow = false;
    if (handler_->Open(request_, handleNow, this)) {
      if (handleNow) respond();
      return;
    }
    if (!handler_->ProcessRequest(request_, this)) finish(LoadedResource{0, url_});
  }
  void Continue() override { respond(); }
  void Cancel() override { finish(LoadedResource{0, url_}); }

 private:
  void respond() {
    if (!done_) return;
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    handler_->GetResponseHeaders(response, length, redirect);
    if (!redirect.empty()) {
      auto done = std::move(done_);
      done_ = nullptr;
      if (redirects_ >= kMaxRedirects) {
        done(LoadedResource{0, url_});
        return;
      }
      loadWithRedirects(resolveUrl(url_, redirect.ToString()), method_, purpose_, redirects_ + 1,
                        std::move(done));
      return;
    }
    LoadedResource r;
    r.url = url_;
    r.status = response->GetStatus() ? response->GetStatus() : 200;
    r.statusText = response->GetStatusText().ToString();
    r.mimeType = response->GetMimeType().ToString();
    CefResponse::HeaderMap headers;
    response->GetHeaderMap(headers);
    r.headers = lowerNames(headers);
    // A known length is taken whole up front (bounded), so the body is not copied as it grows.
    if (length > 0 && length <= kMaxReservedBody) r.body.reserve(static_cast<size_t>(length));
    std::string buffer(kReadChunk, '\0');
    bool legacy = false;
    for (;;) {
      int n = 0;
      bool more = legacy ? handler_->ReadResponse(buffer.data(), kReadChunk, n, nullptr)
                         : handler_->Read(buffer.data(), kReadChunk, n, nullptr);
      if (!more && n == -2 && !legacy && r.body.empty()) {
        // The handler implements only the older read call.
        legacy = true;
        continue;
      }
      // The handlers here answer from memory: a read that neither gives bytes nor ends is taken
      // as the end.
      if (!more || n <= 0) break;
      r.body.append(buffer.data(), static_cast<size_t>(n));
    }
    finish(r);
  }
  void finish(const LoadedResource& r) {
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(r);
  }

  std::string url_, method_;
  LoadPurpose purpose_;
  int redirects_;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefRequest> request_;
  std::function<void(const LoadedResource&)> done_;
  IMPLEMENT_REFCOUNTING(SchemeLoad);
};

void loadWithRedirects(const std::string& url, const std::string& method, LoadPurpose purpose, int redirects,
                       std::function<void(const LoadedResource&)> done) {
  if (!done) return;
  ParsedUrl parts;
  if (url.rfind("data:", 0) == 0 || url.rfind("DATA:", 0) == 0) {
    LoadedResource r{0, url};
    if (purpose != LoadPurpose::kFetch && decodeDataUrl(url, r.mimeType, r.body)) r.status = 200;
    done(r);
    return;
  }
  if (!parseUrl(url, parts)) {
    done(LoadedResource{0, url});
    return;
  }
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(parts.spec);
  request->SetMethod(method);
  if (parts.scheme == "http" || parts.scheme == "https") {
    CefRefPtr<CollectingClient> client = new CollectingClient(parts.spec, done);
    if (!CefURLRequest::Create(request, client)) done(LoadedResource{0, parts.spec});
    return;
  }
  int options = customSchemeOptions(parts.scheme);
  CefRefPtr<CefSchemeHandlerFactory> factory = schemeHandlerFactoryFor(parts.spec);
  bool allowed = factory && (purpose != LoadPurpose::kFetch ||
                             (options >= 0 && (options & CEF_SCHEME_OPTION_FETCH_ENABLED) != 0));
  CefRefPtr<CefResourceHandler> handler =
      allowed ? factory->Create(nullptr, nullptr, parts.scheme, request) : nullptr;
  if (!handler) {
    done(LoadedResource{0, parts.spec});
    return;
  }
  CefRefPtr<SchemeLoad> load = new SchemeLoad(parts.spec, method, purpose, redirects, handler, request, done);
  load->start();
}

std::string collapseWhitespace(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out += c;
    }
  }
  return out;
}

bool isClassicScriptType(const std::string& type) {
  std::string t = lower(collapseWhitespace(type));
  return t.empty() || t == "text/javascript" || t == "application/javascript" || t == "text/ecmascript" ||
         t == "application/ecmascript" || t == "application/x-javascript";
}

std::string attribute(xmlNode* node, const char* name, bool* present = nullptr) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (present) *present = v != nullptr;
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

std::string contentOf(xmlNode* node) {
  xmlChar* v = xmlNodeGetContent(node);
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

void walk(xmlNode* node, HtmlPage& page, bool& titleSeen) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    std::string name = lower(reinterpret_cast<const char*>(n->name));
    if (name == "title" && !titleSeen) {
      titleSeen = true;
      page.title = collapseWhitespace(contentOf(n));
      continue;
    }
    if (name == "script") {
      if (!isClassicScriptType(attribute(n, "type"))) continue;
      bool hasSrc = false;
      HtmlScript script;
      script.src = attribute(n, "src", &hasSrc);
      if (!hasSrc) {
        script.code = contentOf(n);
        script.line = static_cast<int>(xmlGetLineNo(n));
        if (script.line < 1) script.line = 1;
      } else if (script.src.empty()) {
        continue;  // an empty src loads nothing
      }
      page.scripts.push_back(std::move(script));
      continue;
    }
    walk(n->children, page, titleSeen);
  }
}

}  // namespace

void loadResource(const std::string& url, const std::string& method, LoadPurpose purpose,
                  std::function<void(const LoadedResource&)> done) {
  loadWithRedirects(url, method.empty() ? "GET" : method, purpose, 0, std::move(done));
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
  std::string ref = reference;
  // Browsers strip leading and trailing blanks and drop tabs and line breaks inside.
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= 0x20) ref.erase(ref.begin());
  while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= 0x20) ref.pop_back();
  std::erase_if(ref, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  std::string joined;
  ParsedUrl b, out;
  if (hasScheme(ref)) {
    joined = ref;
  } else if (!parseUrl(base, b) || b.host.empty()) {
    return {};
  } else {
    std::string authority = b.scheme + "://" + b.host + (b.port.empty() ? "" : ":" + b.port);
    std::string path = b.path.empty() ? "/" : b.path;
    std::string query = b.query.empty() ? "" : "?" + b.query;
    if (ref.rfind("//", 0) == 0)
      joined = b.scheme + ":" + ref;
    else if (!ref.empty() && ref[0] == '/')
      joined = authority + ref;
    else if (ref.empty())
      joined = authority + path + query;
    else if (ref[0] == '?')
      joined = authority + path + ref;
    else if (ref[0] == '#')
      joined = authority + path + query + ref;
    else
      joined = authority + path.substr(0, path.rfind('/') + 1) + ref;
  }
  return parseUrl(joined, out) ? out.spec : std::string();
}

bool decodeDataUrl(const std::string& url, std::string& mimeType, std::string& body) {
  if (url.size() < 5 || lower(url.substr(0, 5)) != "data:") return false;
  size_t comma = url.find(',', 5);
  if (comma == std::string::npos) return false;
  std::string meta = url.substr(5, comma - 5);
  std::string payload = url.substr(comma + 1);
  if (size_t hash = payload.find('#'); hash != std::string::npos) payload.resize(hash);
  bool base64 = false;
  std::string lowered = lower(meta);
  if (lowered.size() >= 7 && lowered.compare(lowered.size() - 7, 7, ";base64") == 0) {
    base64 = true;
    meta.resize(meta.size() - 7);
  }
  std::string type = lower(meta.substr(0, meta.find(';')));
  while (!type.empty() && type.front() == ' ') type.erase(type.begin());
  while (!type.empty() && type.back() == ' ') type.pop_back();
  mimeType = type.empty() ? "text/plain" : type;
  std::string bytes = percentDecodeAll(payload);
  if (!base64) {
    body = std::move(bytes);
    return true;
  }
  body.clear();
  uint32_t acc = 0;
  int bits = 0, padding = 0;
  for (unsigned char c : bytes) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      continue;
    } else {
      return false;
    }
    if (padding) return false;  // data after the padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      body += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // A lone sextet cannot make a byte.
  return bits != 6 && padding <= 2;
}

bool parseHtmlPage(const std::string& html, HtmlPage& page) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  page = HtmlPage();
  if (html.size() > static_cast<size_t>(INT32_MAX)) return false;
  htmlDocPtr doc =
      htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.html", "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) return html.find_first_not_of(" \t\r\n") == std::string::npos;
  bool titleSeen = false;
  walk(xmlDocGetRootElement(doc), page, titleSeen);
  xmlFreeDoc(doc);
  return true;
}

}  // namespace cef
