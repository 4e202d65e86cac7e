#include "platform/cef/host/page_host.h"

#include <fstream>
#include <sstream>

namespace cef {

std::string jsStringLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

PageHost::PageHost(CefRefPtr<CefApp> app, CefRefPtr<CefClient> client)
    : host_(std::make_unique<InProcessHost>(std::move(app), std::move(client))) {}

CefRefPtr<CefBrowser> PageHost::open(const std::string& url, CefRefPtr<CefDictionaryValue> extraInfo) {
  browser_ = host_->createBrowser(url, std::move(extraInfo));
  host_->runScript(browser_->GetMainFrame(), "globalThis.pageHost = {done: false, failures: []};");
  return browser_;
}

void PageHost::notifyLoadEnd() {
  if (!browser_) return;
  browser_->GetMainFrame()->SendProcessMessage(PID_RENDERER,
                                               CefProcessMessage::Create("OnLoadEndNotification"));
  host_->pump();
}

bool PageHost::runFile(const std::string& path) {
  const std::string code = readTextFile(path);
  return browser_ && !code.empty() && host_->runScript(browser_->GetMainFrame(), code, "file://" + path, 1);
}

bool PageHost::loadCommonJsFile(const std::string& path, const std::string& globalName) {
  const std::string code = readTextFile(path);
  return browser_ && !code.empty() &&
         host_->loadCommonJs(browser_->GetMainFrame(), code, globalName, "file://" + path);
}

bool PageHost::defineText(const std::string& globalName, const std::string& paths) {
  std::string text;
  std::stringstream list(paths);
  for (std::string path; std::getline(list, path, ',');) {
    const std::string part = readTextFile(path);
    if (part.empty()) return false;
    text += part + "\n";
  }
  return browser_ && host_->runScript(browser_->GetMainFrame(),
                                      "globalThis." + globalName + " = " + jsStringLiteral(text) + ";");
}

std::string PageHost::evalText(const std::string& code) {
  CefRefPtr<CefV8Value> result;
  if (!browser_ || !host_->runScript(browser_->GetMainFrame(), code, "pagehost://eval", 1, &result))
    return {};
  return result && result->IsString() ? result->GetStringValue().ToString() : std::string();
}

bool PageHost::runUntilDone(int64_t limitMs) {
  for (int64_t elapsed = 0;; elapsed += 16) {
    if (stepHook_) stepHook_(elapsed == 0 ? 0 : 16);
    host_->pump();
    if (evalText("String(globalThis.pageHost && globalThis.pageHost.done === true)") == "true") return true;
    if (elapsed >= limitMs) return false;
    host_->advance(16);
  }
}

std::string PageHost::failures() {
  return evalText("(globalThis.pageHost && pageHost.failures.length) ? pageHost.failures.join('\\n') : ''");
}

}  // namespace cef
