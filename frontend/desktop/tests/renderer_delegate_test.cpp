// The renderer delegate's answers to the browser process and its wiring decisions.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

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
        if (args->GetType(i) == VTYPE_DICTIONARY) {
          auto caret = args->GetDictionary(i);
          line += " caret " + std::to_string(caret->GetInt("caretX")) + "," +
                  std::to_string(caret->GetInt("caretY")) + "," +
                  std::to_string(caret->GetInt("caretWidth")) + "x" +
                  std::to_string(caret->GetInt("caretHeight"));
        }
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
  // An editable element with a box reports its caret rectangle, truncated to integers.
  eval(
      "(() => { const s = document.getElementById('a').style; s.left = '12.7px'; s.top = '30px';"
      " s.width = '100px'; s.height = '18.9px'; document.getElementById('a').focus(); return 0; })()");
  EXPECT_EQ(sent(), std::vector<std::string>{"FocusedNodeChanged true false caret 12,30,100x18"});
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

  auto plain = scopeInfo("https://app.test/file/42?view=plugin-sandbox");
  plain->SetBool("WebFallback", false);
  sent();
  auto sandbox = host->createBrowser("https://app.test/file/42?view=plugin-sandbox", plain);
  EXPECT_EQ(eval(sandbox->GetMainFrame(), "typeof cefExtension"), "undefined");
  EXPECT_EQ(sent().size(), 1u);  // only Velquin_RendererFrame
}

// The browser's side of the debugger hand-shake on a real Unix socket: takes the renderer's process
// id and answers with `answer`.
TEST_F(RendererDelegateTest, DebuggerHandShakeLogsWhatTheBrowserAnswers) {
  const std::string path = "/tmp/tovra-debug-" + std::to_string(getpid()) + ".sock";
  struct Case {
    std::string answer;
    const char* logLine;
  };
  const Case cases[] = {
      {"DEBUGGER_ATTACHED", "Debug pipe (renderer): debugger attach confirmed, continuing execution"},
      {"DEBUGGER_ATTACHED and more", "Debug pipe (renderer): received unexpected confirmation message"},
      {std::string(64, 'x'), "Debug pipe (renderer): failed to read confirmation from pipe, error: 90"},
  };
  for (const Case& c : cases) {
    unlink(path.c_str());
    const int server = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    uint32_t receivedPid = 0;
    std::thread browserSide([&] {
      const int peer = accept(server, nullptr, nullptr);
      unsigned char bytes[4] = {};
      if (recv(peer, bytes, sizeof bytes, 0) == 4)
        receivedPid = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
      send(peer, c.answer.data(), c.answer.size(), 0);
      close(peer);
    });
    auto extra = scopeInfo(kEditorUrl);
    extra->SetBool("NeedStartupDialog", true);
    extra->SetString("DebugPipeName", path);
    log.lines.clear();
    auto waited = host->createBrowser(kEditorUrl, extra);
    browserSide.join();
    close(server);
    EXPECT_EQ(receivedPid, static_cast<uint32_t>(getpid()));
    EXPECT_TRUE(log.contains(c.logLine)) << c.answer;
    // Only the first context waits.
    host->navigate(waited->GetMainFrame(), kEditorUrl);
    EXPECT_FALSE(log.contains("Debug pipe (renderer): failed to connect to named pipe, error: 111"));
  }
  unlink(path.c_str());
  auto extra = scopeInfo(kEditorUrl);
  extra->SetBool("NeedStartupDialog", true);
  extra->SetString("DebugPipeName", path);
  log.lines.clear();
  host->createBrowser(kEditorUrl, extra);
  EXPECT_TRUE(log.contains("Debug pipe (renderer): failed to connect to named pipe, error: 2"));
}

}  // namespace
}  // namespace tovra::test
