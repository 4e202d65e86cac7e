#pragma once
// An editor page in the in-process browser/renderer pair, wired by the real renderer delegate:
// the kiwi-schema bundle, the bridge schema and the page script of host/pages/editor_page.js run in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "frontend/desktop/src/render_process/canvas/editor_canvas.h"
#include "frontend/desktop/src/render_process/renderer_app_delegate.h"
#include "platform/cef/host/page_host.h"
#include "platform/cef/tests/test_app.h"

namespace tovra::test {

using cef::jsStringLiteral;
using cef::readTextFile;

class DesktopApp : public CefApp {
 public:
  explicit DesktopApp(CefRefPtr<RendererAppDelegate> delegate) : delegate_(std::move(delegate)) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return delegate_; }

 private:
  CefRefPtr<RendererAppDelegate> delegate_;
  IMPLEMENT_REFCOUNTING(DesktopApp);
};

class LogCapture : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { lines.emplace_back(entry.text_message()); }
  bool contains(const std::string& text) const {
    for (const auto& line : lines)
      if (line == text) return true;
    return false;
  }
  std::vector<std::string> lines;
};

inline constexpr const char* kOrigin = "https://app.test";
inline constexpr const char* kEditorUrl = "https://app.test/file/42";

class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    absl::AddLogSink(&log);
    adapter->setTreeReady(false);
    // Frames tick only when a test calls the canvas's tick itself.
    EditorCanvas::instance().runLoop().setManual(true);
    host = std::make_unique<cef::InProcessHost>(app.get());
    browser = host->createBrowser(kEditorUrl, scopeInfo(kEditorUrl));
    frame = browser->GetMainFrame();
    loadPage(frame);
    baseline = adapter->bufferTable()->count();
  }
  void TearDown() override {
    host.reset();
    adapter->setTreeReady(false);
    absl::RemoveLogSink(&log);
  }

  static CefRefPtr<CefDictionaryValue> scopeInfo(const std::string& pageUrl) {
    auto extra = CefDictionaryValue::Create();
    extra->SetString("NativePageUrl", pageUrl);
    extra->SetString("NativeRemoteOrigin", kOrigin);
    return extra;
  }

  // Loads kiwi-schema, the bridge schema and the page script into the frame.
  void loadPage(CefRefPtr<CefFrame> target) {
    const std::string root = TOVRA_SOURCE_DIR;
    const std::string kiwiSource = readTextFile(root + "/tools/node/node_modules/kiwi-schema/kiwi.js");
    ASSERT_FALSE(kiwiSource.empty()) << "run tools/install-deps.sh";
    ASSERT_TRUE(host->loadCommonJs(target, kiwiSource, "kiwi", "https://app.test/kiwi.js"));
    const std::string schemaText = readTextFile(root + "/common/editor/schema/document.kiwi") + "\n" +
                                   readTextFile(root + "/common/editor/schema/bridge.kiwi");
    ASSERT_TRUE(
        host->runScript(target, "globalThis.bridgeSchemaText = " + jsStringLiteral(schemaText) + ";"));
    ASSERT_TRUE(host->runScript(target, readTextFile(root + "/frontend/desktop/host/pages/editor_page.js"),
                                "https://app.test/editor_page.js"));
  }

  std::string eval(const std::string& code) { return cef::test::eval(*host, frame, code); }
  std::string eval(CefRefPtr<CefFrame> target, const std::string& code) {
    return cef::test::eval(*host, target, code);
  }
  size_t liveBuffers() const { return adapter->bufferTable()->count() - baseline; }

  LogCapture log;
  std::shared_ptr<bridge::BridgeAdapter> adapter = bridge::BridgeAdapter::instance();
  CefRefPtr<RendererAppDelegate> delegate = new RendererAppDelegate();
  CefRefPtr<DesktopApp> app = new DesktopApp(delegate);
  std::unique_ptr<cef::InProcessHost> host;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  size_t baseline = 0;
};

}  // namespace tovra::test
