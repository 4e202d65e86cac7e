#pragma once
// A browser with a main frame that records what is sent to the renderer and run in the page,
// and a host that keeps its zoom level: the pages of the client delegate's tests and fuzz target.

#include <string>
#include <utility>
#include <vector>

#include "platform/cef/src/cef_app.h"

namespace tovra::testing {

struct Sent {
  std::string name;
  CefRefPtr<CefListValue> args;
};

class RecordingHost : public CefBrowserHost {
 public:
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser(bool) override {}
  bool IsWindowRenderingDisabled() override { return true; }
  double GetZoomLevel() override { return level; }
  void SetZoomLevel(double value) override {
    level = value;
    ++sets;
  }
  double level = 0.0;
  int sets = 0;
  IMPLEMENT_REFCOUNTING(RecordingHost);
};

class PageFrame;

class PageBrowser : public CefBrowser {
 public:
  PageBrowser(int id, bool popup = false) : id_(id), popup_(popup), host_(new RecordingHost) {}
  bool IsValid() override { return true; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString&) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByName(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<CefString>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}

  RecordingHost* host() { return host_.get(); }
  CefRefPtr<PageFrame> main;

 private:
  int id_;
  bool popup_;
  CefRefPtr<RecordingHost> host_;
  IMPLEMENT_REFCOUNTING(PageBrowser);
};

class PageFrame : public CefFrame {
 public:
  PageFrame(CefRefPtr<CefBrowser> browser, std::string url, bool main)
      : url(std::move(url)), browser_(std::move(browser)), main_(main) {}
  bool IsValid() override { return valid; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return main_ ? "main" : "sub"; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override { scripts.push_back(code); }
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target == PID_RENDERER) sent.push_back({message->GetName().ToString(), message->GetArgumentList()});
  }
  // The page functions called through the bridge ("CallJsFunction": name, arguments, ...).
  std::vector<std::pair<std::string, std::string>> jsCalls() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Sent& s : sent)
      if (s.name == "CallJsFunction") out.emplace_back(s.args->GetString(0), s.args->GetString(1));
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Sent& s : sent) out.push_back(s.name);
    return out;
  }

  bool valid = true;
  std::string url;
  std::vector<Sent> sent;
  std::vector<std::string> scripts;

 private:
  CefRefPtr<CefBrowser> browser_;
  bool main_;
  IMPLEMENT_REFCOUNTING(PageFrame);
};

inline CefRefPtr<CefFrame> PageBrowser::GetMainFrame() {
  return main.get();
}

}  // namespace tovra::testing
