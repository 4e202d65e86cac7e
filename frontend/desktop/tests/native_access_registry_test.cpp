#include "frontend/desktop/src/app/native_access_registry.h"

#include <gtest/gtest.h>

#include "frontend/desktop/src/app/app_hosts.h"

namespace tovra {
namespace {

const std::string W = std::string("https://") + hosts::kProduction;
const std::string L = "velquin://localhost";

class FakeBrowser;

class FakeFrame : public CefFrame {
 public:
  FakeFrame(CefRefPtr<CefBrowser> browser, std::string url, bool main)
      : browser_(std::move(browser)), url_(std::move(url)), main_(main) {}
  bool IsValid() override { return valid_; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return "f"; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}

  CefRefPtr<CefBrowser> browser_;
  std::string url_;
  bool main_;
  bool valid_ = true;
};

class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, bool popup) : id_(id), popup_(popup) {}
  bool IsValid() override { return true; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString&) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByName(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<CefString>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}

 private:
  int id_;
  bool popup_;
};

CefRefPtr<FakeFrame> frameOf(CefRefPtr<CefBrowser> browser, const std::string& url, bool main = true) {
  return new FakeFrame(browser, url, main);
}

TEST(NativeAccessRegistry, VerdictsInOrder) {
  NativeAccessRegistry registry;
  CefRefPtr<CefBrowser> editor = new FakeBrowser(1, false);
  CefRefPtr<CefBrowser> titlebar = new FakeBrowser(2, false);
  CefRefPtr<CefBrowser> drive = new FakeBrowser(3, false);
  CefRefPtr<CefBrowser> popup = new FakeBrowser(4, true);
  CefRefPtr<CefBrowser> unknown = new FakeBrowser(5, false);
  CefRefPtr<CefBrowser> noPage = new FakeBrowser(6, false);
  registry.registerBrowser(editor, W + "/file/42", W);
  registry.registerBrowser(titlebar, L + "/titlebar.html", W);
  registry.registerBrowser(drive, W + "/drive", W);
  registry.registerBrowser(popup, W + "/drive", W);
  registry.registerBrowser(noPage, "https://elsewhere.localhost/", W);

  auto invalid = frameOf(editor, W + "/file/42");
  invalid->valid_ = false;
  struct Case {
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
    bool requireEditor;
    std::string verdict;
  };
  const Case cases[] = {
      {editor, frameOf(editor, W + "/file/42"), false, ""},
      {editor, frameOf(editor, W + "/file/42"), true, ""},
      {editor, frameOf(editor, W + "/drive/login"), false, ""},
      {editor, frameOf(editor, W + "/drive/login"), true, "not an editor document"},
      {editor, frameOf(editor, W + "/file/42", false), false, "subframe not authorized"},
      {editor, invalid, false, "frame unavailable"},
      {nullptr, frameOf(editor, W + "/file/42"), false, "frame unavailable"},
      {editor, frameOf(titlebar, W + "/file/42"), false, "frame browser mismatch"},
      {titlebar, frameOf(titlebar, L + "/titlebar.html"), false, ""},
      {titlebar, frameOf(titlebar, L + "/titlebar.html"), true, "not an editor document"},
      {drive, frameOf(drive, W + "/file/7"), false, "document outside native scope"},
      {popup, frameOf(popup, W + "/drive"), false, "popup not authorized"},
      {unknown, frameOf(unknown, W + "/drive"), false, "browser identity missing"},
      {noPage, frameOf(noPage, "https://elsewhere.localhost/"), false, "initial page not authorized"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registry.authorizeFrame(c.browser, c.frame, c.requireEditor), c.verdict)
        << (c.frame ? c.frame->GetURL().ToString() : "");
    EXPECT_EQ(registry.isFrameAuthorized(c.browser, c.frame, c.requireEditor), c.verdict.empty());
  }
  EXPECT_EQ(nativeAccessDeniedMessage("openTab", "popup not authorized"),
            "Native access denied: openTab (popup not authorized)");
}

TEST(NativeAccessRegistry, ReplacementAndUnregistering) {
  NativeAccessRegistry registry;
  CefRefPtr<CefBrowser> first = new FakeBrowser(7, false);
  CefRefPtr<CefBrowser> second = new FakeBrowser(7, false);  // same identifier, new object
  registry.registerBrowser(first, W + "/drive", W);
  registry.registerBrowser(first, W + "/file/1", W);  // the second registration's policy wins
  EXPECT_EQ(registry.authorizeFrame(first, frameOf(first, W + "/file/1"), true), "");
  EXPECT_EQ(registry.authorizeFrame(first, frameOf(first, W + "/drive"), false),
            "document outside native scope");

  registry.registerBrowser(second, W + "/drive", W);
  EXPECT_EQ(registry.authorizeFrame(first, frameOf(first, W + "/drive"), false), "browser instance replaced");
  registry.unregisterBrowser(first);  // not the stored browser: the entry stays
  EXPECT_EQ(registry.authorizeFrame(second, frameOf(second, W + "/drive"), false), "");
  registry.unregisterBrowser(second);
  EXPECT_EQ(registry.authorizeFrame(second, frameOf(second, W + "/drive"), false),
            "browser identity missing");
}

}  // namespace
}  // namespace tovra
