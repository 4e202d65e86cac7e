#pragma once
// A headless page host: one browser of the in-process pair whose main frame runs page scripts
// from files, pumped on the virtual clock until the page says it is done. Everything the
// renderer sends to the browser and everything the page logs is kept for the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cef/src/in_process_host.h"

namespace cef {

class PageHost {
 public:
  PageHost(CefRefPtr<CefApp> app, CefRefPtr<CefClient> client = nullptr);

  CefRefPtr<CefBrowser> open(const std::string& url, CefRefPtr<CefDictionaryValue> extraInfo);
  // Tells the renderer the page finished loading, as the browser process does.
  void notifyLoadEnd();
  // Runs a script file in the main frame; false when it cannot be read or throws.
  bool runFile(const std::string& path);
  // Runs a CommonJS file and makes its exports the global `globalName`.
  bool loadCommonJsFile(const std::string& path, const std::string& globalName);
  // Sets a global string from the concatenated text of the files.
  bool defineText(const std::string& globalName, const std::string& paths);
  // Pumps tasks and advances the clock 16 ms at a time until `globalThis.pageHost.done` is true
  // or `limitMs` of virtual time passed; true when the page finished. The step hook, when set, runs
  // before each step's pump with the virtual time passed since the previous step.
  bool runUntilDone(int64_t limitMs);
  void setStepHook(std::function<void(int64_t elapsedMs)> hook) { stepHook_ = std::move(hook); }
  // `globalThis.pageHost.failures` as text ("" when none).
  std::string failures();

  InProcessHost& host() { return *host_; }
  CefRefPtr<CefBrowser> browser() { return browser_; }

 private:
  std::string evalText(const std::string& code);

  std::unique_ptr<InProcessHost> host_;
  CefRefPtr<CefBrowser> browser_;
  std::function<void(int64_t)> stepHook_;
};

// The text of a file, empty when it cannot be read.
std::string readTextFile(const std::string& path);
// A JavaScript string literal (double-quoted) of UTF-8 text.
std::string jsStringLiteral(const std::string& text);

}  // namespace cef
