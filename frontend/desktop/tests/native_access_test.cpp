// velquinApp's native functions and the native scope that guards them.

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
