#include "frontend/desktop/src/app/log_pack/page_diagnostics.h"

#include "frontend/desktop/src/app/native_access_policy.h"
#include "platform/cef/src/cef_parse_url.h"

namespace tovra {

namespace {

constexpr size_t kMaxPageText = 120;
constexpr const char* kTitleSuffix = " - Tovra";
constexpr size_t kTitleSuffixLength = 8;

bool isDirectionalMark(const unsigned char* p, size_t left) {
  if (left < 3 || p[0] != 0xE2) return false;
  if (p[1] == 0x80) return p[2] == 0x8E || p[2] == 0x8F || (p[2] >= 0xAA && p[2] <= 0xAE);
  if (p[1] == 0x81) return p[2] >= 0xA6 && p[2] <= 0xA9;
  return false;
}

}  // namespace

std::string sanitizePageText(const std::string& text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = bytes[i];
    if (c < 0x20 || c == 0x7F) {
      out.push_back(' ');
      ++i;
    } else if (c == 0xC2 && i + 1 < n && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
      out.push_back(' ');
      i += 2;
    } else if (isDirectionalMark(bytes + i, n - i)) {
      i += 3;
    } else {
      out.push_back(static_cast<char>(c));
      ++i;
    }
  }
  if (out.size() > kMaxPageText) {
    size_t cut = kMaxPageText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

PageDiagnostics& PageDiagnostics::instance() {
  static PageDiagnostics* registry = new PageDiagnostics;
  return *registry;
}

bool PageDiagnostics::onProcessMessage(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
  if (!message || message->GetName().ToString() != kRendererFrameMessage) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args || args->GetSize() < 1 || args->GetType(0) != VTYPE_INT) return true;
  int pid = args->GetInt(0);
  if (pid <= 0 || !frame || !frame->IsValid()) return true;
  CefRefPtr<CefBrowser> browser = frame->GetBrowser();
  if (!browser) return true;
  FrameEntry entry{frame, browser->GetIdentifier(), pid};
  std::string id = frame->GetIdentifier().ToString();
  CefRefPtr<CefFrame> replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(id);
    if (it != frames_.end()) {
      replaced = std::move(it->second.frame);
      it->second = std::move(entry);
    } else {
      frames_.emplace(id, std::move(entry));
    }
  }
  return true;
}

void PageDiagnostics::onFrameDestroyed(CefRefPtr<CefFrame> frame) {
  if (!frame) return;
  std::string id = frame->GetIdentifier().ToString();
  CefRefPtr<CefFrame> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(id);
    if (it != frames_.end()) {
      dropped = std::move(it->second.frame);
      frames_.erase(it);
    }
  }
}

void PageDiagnostics::onTitleChange(int32_t browserId, const std::string& title) {
  std::string t = title;
  if (t.size() > kTitleSuffixLength &&
      t.compare(t.size() - kTitleSuffixLength, kTitleSuffixLength, kTitleSuffix) == 0)
    t.resize(t.size() - kTitleSuffixLength);
  t = sanitizePageText(t);
  std::lock_guard<std::mutex> lock(mutex_);
  titles_[browserId] = std::move(t);
}

void PageDiagnostics::onBrowserClosed(int32_t browserId) {
  std::vector<CefRefPtr<CefFrame>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    titles_.erase(browserId);
    for (auto it = frames_.begin(); it != frames_.end();) {
      if (it->second.browserId == browserId) {
        dropped.push_back(std::move(it->second.frame));
        it = frames_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void PageDiagnostics::clear() {
  std::map<std::string, FrameEntry> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(frames_);
    titles_.clear();
  }
}

std::vector<RendererPage> PageDiagnostics::snapshot() {
  std::vector<RendererPage> pages;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, entry] : frames_) {
    if (!entry.frame || !entry.frame->IsValid()) continue;
    RendererPage page;
    page.rendererPid = entry.rendererPid;
    page.browserId = entry.browserId;
    page.frameId = id;
    page.isMainFrame = entry.frame->IsMain();
    std::string url = entry.frame->GetURL().ToString();
    if (int64_t fileId = fileIdOf(url); fileId > 0) {
      page.page = "file " + std::to_string(fileId);
    } else {
      cef::ParsedUrl parts;
      if (!cef::parseUrl(url, parts)) {
        page.page = "(unparsed url)";
      } else {
        page.page = sanitizePageText(parts.host.empty() ? parts.scheme + ":" : parts.host + parts.path);
      }
    }
    if (page.isMainFrame) {
      auto title = titles_.find(entry.browserId);
      if (title != titles_.end()) page.title = title->second;
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace tovra
