// The renderer delegate's answers to the browser process and its wiring decisions.

#include "frontend/desktop/tests/editor_page_fixture.h"

namespace tovra::test {
namespace {

class RendererDelegateTest : public EditorPageTest {
 protected:
  // Names and first arguments of what the renderer sent since the last call.
  std::vector<std::string> sent() {
    host->pump();
    std::vector<std::string> lines;
    for (const auto& m : host->messagesToBrowser()) {
      std::string line = m.message->GetName().ToString();
      auto args = m.message->GetArgumentList();
      for (size_t i = 0; i < args->GetSize(); ++i) {
        if (args->GetType(i) == VTYPE_STRING) line += " " + args->GetString(i).ToString();
        if (args->GetType(i) == VTYPE_BOOL) line += args->GetBool(i) ? " true" : " false";
      }
      lines.push_back(line);
    }
    host->clearMessages();
    return lines;
  }
  void request(CefRefPtr<CefFrame> target, const char* name) {
    target->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(name));
    host->pump();
  }
};

TEST_F(RendererDelegateTest, AuthTokenRequestsAnswerWhatLocalStorageHolds) {
  sent();
  request(frame, "Velquin_RequestAuthToken");
  EXPECT_EQ(sent(), std::vector<std::string>{});
  eval("(localStorage.setItem('authToken', 'tok-1'), 0)");
  request(frame, "Velquin_RequestAuthToken");
  EXPECT_EQ(sent(), std::vector<std::string>{"Velquin_AuthTokenResponse tok-1"});
  eval("(localStorage.setItem('user', '{\"id\":7}'), 0)");
  request(frame, "Velquin_RequestAuthToken");
  EXPECT_EQ(sent(), (std::vector<std::string>{"Velquin_AuthTokenResponse tok-1",
                                              "Velquin_UserInfoResponse {\"id\":7}"}));
  // A page outside the scope gets no answer.
  auto other = host->createBrowser("https://other.test/file/1", scopeInfo(kEditorUrl));
  eval(other->GetMainFrame(), "(localStorage.setItem('authToken', 'x'), 0)");
  sent();
  request(other->GetMainFrame(), "Velquin_RequestAuthToken");
  EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(RendererDelegateTest, FocusChangesOfEditableElementsAreReported) {
  eval(
      "(() => { for (const id of ['a', 'velquin_text_input']) { const e = document.createElement('input');"
      " e.id = id; document.body.appendChild(e); }"
      " for (const id of ['p', 'q']) { const d = document.createElement('div'); d.id = id; d.tabIndex = 0;"
      " document.body.appendChild(d); } return 0; })()");
  sent();
  eval("(document.getElementById('a').focus(), document.getElementById('velquin_text_input').focus(), 0)");
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"FocusedNodeChanged true false", "FocusedNodeChanged true true"}));
  eval("(document.getElementById('p').focus(), document.getElementById('q').focus(), 0)");
  EXPECT_EQ(sent(), std::vector<std::string>{"FocusedNodeChanged false false"});
}

TEST_F(RendererDelegateTest, WebFallbackAndPluginPagesGetNoEngine) {
  auto extra = scopeInfo(kEditorUrl);
  extra->SetBool("WebFallback", true);
  log.lines.clear();
  auto fallback = host->createBrowser(kEditorUrl, extra);
  EXPECT_EQ(eval(fallback->GetMainFrame(), "[typeof velquinApp, typeof cefExtension]"),
            "[\"object\",\"undefined\"]");
  EXPECT_TRUE(log.contains("Renderer: web-fallback mode, skip native canvas wiring for frame " +
                           fallback->GetMainFrame()->GetIdentifier().ToString()));

  auto plain = scopeInfo("https://app.test/file/plugin-sandbox/1");
  plain->SetBool("WebFallback", false);
  sent();
  auto sandbox = host->createBrowser("https://app.test/file/plugin-sandbox/1", plain);
  EXPECT_EQ(eval(sandbox->GetMainFrame(), "typeof cefExtension"), "undefined");
  EXPECT_EQ(sent().size(), 1u);  // only Velquin_RendererFrame
}

}  // namespace
}  // namespace tovra::test
