// velquinApp's native functions and the native scope that guards them.

#include "cef_view/client/cef_js_bridge_browser.h"
#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/native_access_registry.h"
#include "frontend/desktop/tests/editor_page_fixture.h"

namespace tovra::test {
namespace {

class NativeAccessTest : public EditorPageTest {
 protected:
  std::vector<std::string> sent() {
    host->pump();
    std::vector<std::string> names;
    for (const auto& m : host->messagesToBrowser()) {
      std::string line = m.message->GetName().ToString();
      auto args = m.message->GetArgumentList();
      if (args->GetSize() > 0 && args->GetType(0) == VTYPE_STRING)
        line += " " + args->GetString(0).ToString();
      if (line != "Velquin_RendererFrame") names.push_back(line);
    }
    host->clearMessages();
    return names;
  }
};

TEST_F(NativeAccessTest, TabAndStorageCallsReachTheBrowserOrThrow) {
  host->clearMessages();
  struct Case {
    const char* call;
    const char* outcome;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"velquinApp.openTab('{\"id\":1}')", "undefined", {"openTab {\"id\":1}"}},
      {"velquinApp.selectTab('x')", "undefined", {"selectTab x"}},
      {"velquinApp.openTab('')", "threw: Invalid method arguments", {}},
      {"velquinApp.closeTab(5)", "threw: Invalid method arguments", {}},
      // A document page of https sends file storage as session storage.
      {"velquinApp.fileStorage('{\"function\":\"get\"}', () => 0)",
       "undefined",
       {"CallCppFunction sessionStorage"}},
      {"velquinApp.sessionStorage('not json')", "undefined", {"CallCppFunction sessionStorage"}},
      {"velquinApp.fileStorage('{\"function\":\"onUpdate\",\"fileName\":\"a.json\"}', () => 0)",
       "undefined",
       {"Velquin_RegisterSessionStorageListener a.json"}},
      {"velquinApp.fileStorage('{\"function\":\"onUpdate\",\"fileName\":\"\"}', () => 0)",
       "threw: onUpdate requires fileName and callback",
       {}},
      {"velquinApp.sessionStorage('{\"function\":\"onUpdate\",\"fileName\":\"a\"}')",
       "threw: onUpdate requires fileName and callback",
       {}},
      {"velquinApp.fileStorage('')", "threw: Invalid method arguments", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("page.outcome(() => ") + c.call + ")"), c.outcome) << c.call;
    EXPECT_EQ(sent(), c.messages) << c.call;
  }
  EXPECT_EQ(eval("[velquinApp.platform, velquinApp.appVersion]"),
            "[\"windows\",\"" + AppConfig::appVersion() + "\"]");
  EXPECT_TRUE(delegate->bridge()->hasFunction(frame->GetIdentifier().ToString(), "sessionStorage_onUpdate"));
  // A reload forgets the frame's callbacks and functions.
  host->navigate(frame, kEditorUrl);
  EXPECT_FALSE(delegate->bridge()->hasFunction(frame->GetIdentifier().ToString(), "sessionStorage_onUpdate"));
  EXPECT_EQ(delegate->bridge()->pendingCallbacks(), 0u);
}

// The browser's half of the bridge, as the client delegate routes the bridge messages.
class StorageClient : public CefClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (message->GetName() == cefview::kCallCppFunctionMessage) {
      bridge.executeNativeFunction(args->GetString(0), args->GetString(1), args->GetInt(2), browser, frame,
                                   args->GetString(3));
      return true;
    }
    if (message->GetName() == cefview::kExecuteCppCallbackMessage) {
      bridge.executeNativeCallback(args->GetInt(1), args->GetString(0));
      return true;
    }
    return false;
  }
  cefview::CefJsBridgeBrowser bridge;

 private:
  IMPLEMENT_REFCOUNTING(StorageClient);
};

TEST_F(NativeAccessTest, StorageAnswersAndUpdatesReachThePageCallbacks) {
  CefRefPtr<StorageClient> client = new StorageClient();
  host->setBrowserHost(browser, nullptr, client);
  for (const char* kind : {"fileStorage", "sessionStorage"}) {
    client->bridge.registerNativeFunction(
        kind, [kind](const std::string& request) { return std::string(kind) + " answers " + request; },
        nullptr, true);
  }
  eval(
      "(globalThis.seen = [], velquinApp.fileStorage('{\"function\":\"get\"}', (r) => seen.push(r)),"
      " velquinApp.sessionStorage('{\"function\":\"keys\"}', (r) => seen.push(r)), 0)");
  EXPECT_EQ(eval("seen.length"), "0");
  host->pump();
  // An editor page's file storage is served as session storage.
  EXPECT_EQ(eval("seen"),
            "[\"sessionStorage answers {\\\"function\\\":\\\"get\\\"}\","
            "\"sessionStorage answers {\\\"function\\\":\\\"keys\\\"}\"]");
  EXPECT_EQ(delegate->bridge()->pendingCallbacks(), 0u);

  // The storage's change listener: the browser calls the page's onUpdate function, which answers.
  eval(
      "(velquinApp.fileStorage('{\"function\":\"onUpdate\",\"fileName\":\"a.json\"}',"
      " (name, params) => { seen.push(name + ' ' + params); return {ok: true}; }), 0)");
  host->pump();
  std::string answer;
  ASSERT_TRUE(client->bridge.callJsFunction("sessionStorage_onUpdate", "{\"changed\":1}", frame,
                                            [&](const std::string& text) { answer = text; }));
  host->pump();
  EXPECT_EQ(eval("seen[2]"), "sessionStorage_onUpdate {\"changed\":1}");
  EXPECT_EQ(answer, "{\"ok\":true}");
}

TEST_F(NativeAccessTest, OtherFramesAndPagesAreRefused) {
  auto child = host->createSubFrame(frame, "side", "https://app.test/file/42");
  EXPECT_EQ(eval(child, "typeof velquinApp"), "undefined");
  EXPECT_EQ(eval(child,
                 "(() => { try { parent.velquinApp.openTab('x'); return 'ran'; } catch (e) { return "
                 "e.message; } })()"),
            "Native access denied: openTab (caller context mismatch)");
  // A page of the scoped browser that is not a document still has velquinApp; other origins not.
  auto drive = host->createBrowser("https://app.test/drive", scopeInfo("https://app.test/drive"));
  EXPECT_EQ(eval(drive->GetMainFrame(), "[typeof velquinApp, typeof cefExtension]"),
            "[\"object\",\"undefined\"]");
  auto other = host->createBrowser("https://other.test/file/1", scopeInfo(kEditorUrl));
  EXPECT_EQ(eval(other->GetMainFrame(), "typeof velquinApp"), "undefined");
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace tovra::test
