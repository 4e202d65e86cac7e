#pragma once
// Small browser-side CEF objects for the delegate's tests.

#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"

namespace tovra::testing {

class FakeBrowser : public CefBrowser {
 public:
  explicit FakeBrowser(int id) : id_(id) {}
  bool IsValid() override { return true; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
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
};

class FakeFrame : public CefFrame {
 public:
  FakeFrame(CefRefPtr<CefBrowser> browser, std::string id, std::string url, bool main)
      : browser_(std::move(browser)), id_(std::move(id)), url_(std::move(url)), main_(main) {}
  bool IsValid() override { return valid; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}

  bool valid = true;
  std::string url_;

 private:
  CefRefPtr<CefBrowser> browser_;
  std::string id_;
  bool main_;
};

inline CefRefPtr<CefRequest> requestFor(const std::string& url) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  return request;
}

// Records the answer of a file dialog: "cancel", or the chosen paths.
class RecordingFileDialogCallback : public CefFileDialogCallback {
 public:
  void Continue(const std::vector<CefString>& filePaths) override {
    answered = true;
    for (const CefString& p : filePaths) paths.push_back(p.ToString());
  }
  void Cancel() override {
    answered = true;
    cancelled = true;
  }
  bool answered = false;
  bool cancelled = false;
  std::vector<std::string> paths;
};

class RecordingDownloadCallback : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& downloadPath, bool showDialog) override {
    answered = true;
    path = downloadPath.ToString();
    dialog = showDialog;
  }
  bool answered = false;
  std::string path;
  bool dialog = false;
};

}  // namespace tovra::testing
