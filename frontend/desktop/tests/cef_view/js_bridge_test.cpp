// Both halves of the JavaScript bridge with pages running in the in-process browser/renderer
// pair: native functions called from pages, page functions called from native code, the call-id
// and context checks of answers, the bridge functions' argument rules and the focus report.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef_view/client/cef_js_bridge_browser.h"
#include "cef_view/client/cef_js_bridge_render.h"
#include "cef_view/client/cef_view_render_delegate.h"
#include "cef_view/global/cef_view_app.h"
#include "platform/cef/tests/test_app.h"

namespace cefview {
namespace {

using cef::test::eval;

// The browser side of the tests: every message from the renderer is recorded, and the two bridge
// messages go to the bridge as the client delegate hands them on.
class BridgeClient : public CefClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    received.push_back(message);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const std::string name = message->GetName().ToString();
    if (name == kCallCppFunctionMessage && serve) {
      lastCallAnswered = bridge.executeNativeFunction(args->GetString(0), args->GetString(1), args->GetInt(2),
                                                      browser, frame, args->GetString(3));
      return true;
    }
    if (name == kExecuteCppCallbackMessage) {
      bridge.executeNativeCallback(args->GetInt(1), args->GetString(0));
      return true;
    }
    return false;
  }

  // The messages named `name` received since the last call, as "arg|arg|..." lines.
  std::vector<std::string> take(const std::string& name) {
    std::vector<std::string> lines;
    for (const auto& message : received) {
      if (message->GetName().ToString() != name) continue;
      lines.push_back(describe(message->GetArgumentList()));
    }
    received.clear();
    return lines;
  }

  static std::string describe(CefRefPtr<CefListValue> args) {
    std::string line;
    for (size_t i = 0; i < args->GetSize(); ++i) {
      if (i) line += "|";
      switch (args->GetType(i)) {
        case VTYPE_NULL:
          line += "null";
          break;
        case VTYPE_BOOL:
          line += args->GetBool(i) ? "true" : "false";
          break;
        case VTYPE_INT:
          line += "i" + std::to_string(args->GetInt(i));
          break;
        case VTYPE_DOUBLE:
          line += "d" + std::to_string(args->GetDouble(i));
          break;
        case VTYPE_STRING:
          line += "'" + args->GetString(i).ToString() + "'";
          break;
        case VTYPE_LIST:
          line += "[" + describe(args->GetList(i)) + "]";
          break;
        case VTYPE_DICTIONARY: {
          CefRefPtr<CefDictionaryValue> dict = args->GetDictionary(i);
          line += "{";
          for (const char* key : {"caretX", "caretY", "caretWidth", "caretHeight"})
            line += std::to_string(dict->GetInt(key)) + (std::string(key) == "caretHeight" ? "" : ",");
          line += "}";
          break;
        }
        default:
          line += "?";
      }
    }
    return line;
  }

  CefJsBridgeBrowser bridge;
  bool serve = true;  // false: calls from pages stay unanswered
  std::vector<CefRefPtr<CefProcessMessage>> received;
  bool lastCallAnswered = false;

 private:
  IMPLEMENT_REFCOUNTING(BridgeClient);
};

// A handler that lets the page see the bridge's failures as thrown errors, as the program's own
// extension does; the test object `raw` exposes the native functions without the wrappers.
class ThrowingHandler : public CefJSHandler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    const bool handled = CefJSHandler::Execute(name, object, arguments, retval, exception);
    if (!handled && exception.empty()) retval = CefV8Value::CreateString("refused");
    return true;
  }
};

class TestRenderDelegate : public CefViewRenderDelegate {
 public:
  void onWebKitInitialized() override {
    CefViewRenderDelegate::onWebKitInitialized();
    CefRefPtr<ThrowingHandler> handler = new ThrowingHandler();
    handler->attachBridge(bridge_);
    CefRegisterExtension(
        "v8/rawBridge",
        "var raw = {};\n"
        "(function () {\n"
        "  native function call(); native function register(); native function unRegister();\n"
        "  native function sendMessage(); native function setMessageCallback();\n"
        "  native function removeMessageCallback(); native function other();\n"
        "  raw.call = (...a) => call(...a);\n"
        "  raw.register = (...a) => register(...a);\n"
        "  raw.unRegister = (...a) => unRegister(...a);\n"
        "  raw.sendMessage = (...a) => sendMessage(...a);\n"
        "  raw.setMessageCallback = (...a) => setMessageCallback(...a);\n"
        "  raw.removeMessageCallback = (...a) => removeMessageCallback(...a);\n"
        "  raw.other = (...a) => other(...a);\n"
        "})();\n",
        handler);
  }
};

class JsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<cef::InProcessHost>(app.get(), client.get());
    browser = host->createBrowser("https://app.test/");
    frame = browser->GetMainFrame();
  }
  void TearDown() override { host.reset(); }

  // Runs page statements, then lets the messages they sent travel.
  void exec(const std::string& code) { exec(frame, code); }
  void exec(CefRefPtr<CefFrame> target, const std::string& code) {
    EXPECT_TRUE(host->runScript(target, code)) << code;
    host->pump();
  }
  // The value of a page expression (JSON for objects).
  std::string run(const std::string& code) { return run(frame, code); }
  std::string run(CefRefPtr<CefFrame> target, const std::string& code) {
    const std::string result = eval(*host, target, code);
    host->pump();
    return result;
  }
  // The outcome of a page expression: its value, or "threw: " and the error's message.
  std::string outcome(const std::string& code) {
    return run("(() => { try { return String(" + code +
               "); } catch (e) { return 'threw: ' + e.message; } })()");
  }
  CefRefPtr<CefProcessMessage> message(const std::string& name, const std::vector<CefString>& strings,
                                       const std::map<size_t, int>& ints) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
    for (size_t i = 0; i < strings.size(); ++i)
      if (!ints.count(i)) m->GetArgumentList()->SetString(i, strings[i]);
    for (const auto& [index, value] : ints) m->GetArgumentList()->SetInt(index, value);
    return m;
  }

  std::shared_ptr<TestRenderDelegate> renderDelegate = std::make_shared<TestRenderDelegate>();
  CefRefPtr<CefViewApp> app = new CefViewApp(renderDelegate);
  CefRefPtr<BridgeClient> client = new BridgeClient();
  std::unique_ptr<cef::InProcessHost> host;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
};

TEST_F(JsBridgeTest, PagesCallNativeFunctionsAndGetTheirAnswers) {
  std::vector<std::string> seen;
  client->bridge.registerNativeFunction(
      "echo", [&](const std::string& params) { return seen.emplace_back(params), "echo:" + params; }, browser,
      true);
  exec(
      "globalThis.answers = [];"
      "cefViewApp.call('echo', (r) => answers.push(r));"
      "cefViewApp.call('echo', {a: [1, 'x']}, (r) => answers.push(r));"
      "cefViewApp.call('missing', (r) => answers.push(r));");
  EXPECT_EQ(seen, (std::vector<std::string>{"{}", "{\"a\":[1,\"x\"]}"}));
  EXPECT_EQ(run("answers"),
            "[\"echo:{}\",\"echo:{\\\"a\\\":[1,\\\"x\\\"]}\",\"{\\\"message\\\":\\\"Function does not "
            "exist.\\\"}\"]");
  EXPECT_FALSE(client->lastCallAnswered);  // the unknown name was answered, and reported false

  // The calls carried consecutive callback ids and call ids made of the bridge id and that id.
  const std::string id = renderDelegate->bridge()->bridgeId();
  exec("cefViewApp.call('echo', () => 0)");
  EXPECT_EQ(client->take(kCallCppFunctionMessage),
            (std::vector<std::string>{"'echo'|'{}'|i0|'" + id + ":0'",
                                      "'echo'|'{\"a\":[1,\"x\"]}'|i1|'" + id + ":1'",
                                      "'missing'|'{}'|i2|'" + id + ":2'", "'echo'|'{}'|i3|'" + id + ":3'"}));
  EXPECT_EQ(renderDelegate->bridge()->pendingCallbacks(), 0u);
}

TEST_F(JsBridgeTest, RegistrationsAreKeyedByBrowserWithAFallbackForEveryBrowser) {
  CefRefPtr<CefBrowser> other = host->createBrowser("https://app.test/other");
  CefJsBridgeBrowser& bridge = client->bridge;
  const auto answer = [](std::string text) { return [text](const std::string&) { return text; }; };
  struct Case {
    const char* name;
    CefRefPtr<CefBrowser> browser;
    bool replace;
    const char* answer;
    bool result;
  };
  const Case cases[] = {
      {"fileStorage", browser, true, "first", true},
      {"fileStorage", browser, true, "second", true},  // kept the first, still true
      {"fileStorage", browser, false, "third", false},
      {"fileStorage", nullptr, false, "any", true},
      {"modelsConfig", nullptr, false, "shared", true},
      {"modelsConfig", nullptr, false, "again", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bridge.registerNativeFunction(c.name, answer(c.answer), c.browser, c.replace), c.result)
        << c.answer;

  const std::string page =
      "globalThis.got = []; for (const n of ['fileStorage', 'modelsConfig'])"
      "  cefViewApp.call(n, (r) => got.push(r)); 0";
  exec(page);
  exec(other->GetMainFrame(), page);
  EXPECT_EQ(run("got"), "[\"first\",\"shared\"]");
  EXPECT_EQ(run(other->GetMainFrame(), "got"), "[\"any\",\"shared\"]");
}

// A frame that records what is sent through it, for the refusals that never reach a page.
class RecordingFrame : public CefFrame {
 public:
  RecordingFrame(CefRefPtr<CefBrowser> browser, bool valid) : browser_(browser), valid_(valid) {}
  bool IsValid() override { return valid_; }
  bool IsMain() override { return true; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return "f"; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return {}; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    sent.push_back(message->GetName().ToString() + (target == PID_RENDERER ? ">renderer " : ">browser ") +
                   BridgeClient::describe(message->GetArgumentList()));
  }
  std::vector<std::string> sent;

 private:
  CefRefPtr<CefBrowser> browser_;
  bool valid_;
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

TEST_F(JsBridgeTest, NativeCallsAreAnsweredOnlyOnAFrameOfTheirBrowser) {
  CefRefPtr<CefBrowser> other = host->createBrowser("https://app.test/other");
  CefJsBridgeBrowser& bridge = client->bridge;
  bridge.registerNativeFunction(
      "f", [](const std::string& p) { return "ok " + p; }, nullptr, true);
  struct Case {
    const char* what;
    CefRefPtr<CefBrowser> frameBrowser;
    bool valid;
    CefRefPtr<CefBrowser> browser;
    const char* callId;
    bool result;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"answered, also without a callback",
       browser,
       true,
       browser,
       "b:1",
       true,
       {"ExecuteJsCallback>renderer i-1|'ok p'|'b:1'"}},
      {"empty call id", browser, true, browser, "", false, {}},
      {"no browser", browser, true, nullptr, "b:1", false, {}},
      {"invalid frame", browser, false, browser, "b:1", false, {}},
      {"frame without a browser", nullptr, true, browser, "b:1", false, {}},
      {"frame of another browser", other, true, browser, "b:1", false, {}},
  };
  for (const Case& c : cases) {
    CefRefPtr<RecordingFrame> target = new RecordingFrame(c.frameBrowser, c.valid);
    EXPECT_EQ(bridge.executeNativeFunction("f", "p", -1, c.browser, target, c.callId), c.result) << c.what;
    EXPECT_EQ(target->sent, c.sent) << c.what;
  }
  CefRefPtr<RecordingFrame> target = new RecordingFrame(browser, true);
  EXPECT_FALSE(bridge.executeNativeFunction("g", "p", 7, browser, target, "b:2"));
  EXPECT_EQ(target->sent,
            (std::vector<std::string>{
                "ExecuteJsCallback>renderer i7|'{\"message\":\"Function does not exist.\"}'|'b:2'"}));
}

TEST_F(JsBridgeTest, NativeCodeCallsPageFunctionsAndGetsObjectAnswersOnce) {
  exec(
      "cefViewApp.register('sum', (name, params) => ({name, total: JSON.parse(params).reduce((a, b) => a + "
      "b)}));"
      "cefViewApp.register('plain', () => 42);"
      "cefViewApp.setMessageCallback('late', () => ({late: true}));");
  CefJsBridgeBrowser& bridge = client->bridge;
  std::vector<std::string> answers;
  const auto collect = [&](const std::string& answer) { answers.push_back(answer); };

  EXPECT_TRUE(bridge.callJsFunction("sum", "[1,2,3]", frame, collect));
  EXPECT_TRUE(bridge.callJsFunction("plain", "", frame, collect));  // no object: no answer
  EXPECT_TRUE(bridge.callJsFunction("nothing", "", frame, collect));
  EXPECT_EQ(bridge.nextCallbackId(), 3);
  EXPECT_TRUE(bridge.callJsFunction("late", "", frame, nullptr));  // -1, the counter stays
  EXPECT_TRUE(bridge.callJsFunction("late", "", frame, nullptr));
  EXPECT_EQ(bridge.nextCallbackId(), 3);
  EXPECT_FALSE(bridge.callJsFunction("sum", "[1]", nullptr, collect));
  host->pump();
  EXPECT_EQ(answers, (std::vector<std::string>{"{\"name\":\"sum\",\"total\":6}"}));
  EXPECT_EQ(client->take(kExecuteCppCallbackMessage),
            (std::vector<std::string>{"'{\"name\":\"sum\",\"total\":6}'|i0", "'{\"late\":true}'|i-1",
                                      "'{\"late\":true}'|i-1"}));
  EXPECT_EQ(bridge.pendingCallbacks(), 2u);  // "plain" and "nothing" still wait

  // A second answer under the same id, and answers for ids never issued, do nothing.
  bridge.executeNativeCallback(0, "again");
  bridge.executeNativeCallback(-1, "none");
  bridge.executeNativeCallback(1, "");
  EXPECT_EQ(answers, (std::vector<std::string>{"{\"name\":\"sum\",\"total\":6}", ""}));
  EXPECT_EQ(bridge.pendingCallbacks(), 1u);

  // After removeMessageCallback the page function is gone.
  exec("cefViewApp.removeMessageCallback('late')");
  EXPECT_TRUE(bridge.callJsFunction("late", "", frame, nullptr));
  host->pump();
  EXPECT_TRUE(client->take(kExecuteCppCallbackMessage).empty());
}

TEST_F(JsBridgeTest, PageFunctionsBelongToTheirFrame) {
  CefRefPtr<CefFrame> child = host->createSubFrame(frame, "side", "https://app.test/side");
  exec(
      "cefViewApp.register('who', () => ({who: 'main1'})); cefViewApp.register('who', () => ({who: "
      "'main'}))");
  exec(child, "cefViewApp.register('who', () => ({who: 'child'}))");
  const std::shared_ptr<CefJsBridgeRender>& bridge = renderDelegate->bridge();
  EXPECT_TRUE(bridge->hasFunction(frame->GetIdentifier(), "who"));
  EXPECT_TRUE(bridge->hasFunction(child->GetIdentifier(), "who"));

  // "CallJsFunction" reaches a frame when [3] is empty or names it.
  const auto send = [&](CefRefPtr<CefFrame> through, const CefString& target) {
    through->SendProcessMessage(PID_RENDERER,
                                message(kCallJsFunctionMessage, {"who", "", "", target}, {{2, 9}}));
    host->pump();
    return client->take(kExecuteCppCallbackMessage);
  };
  EXPECT_EQ(send(frame, ""), (std::vector<std::string>{"'{\"who\":\"main\"}'|i9"}));
  EXPECT_EQ(send(child, child->GetIdentifier()), (std::vector<std::string>{"'{\"who\":\"child\"}'|i9"}));
  EXPECT_TRUE(send(frame, child->GetIdentifier()).empty());

  // A navigation releases the child's context: its functions are gone, the main frame's stay.
  host->navigate(child, "https://app.test/elsewhere");
  EXPECT_FALSE(bridge->hasFunction(child->GetIdentifier(), "who"));
  EXPECT_TRUE(send(child, "").empty());
  EXPECT_EQ(send(frame, ""), (std::vector<std::string>{"'{\"who\":\"main\"}'|i9"}));
}

TEST_F(JsBridgeTest, AnswersMustEchoTheCallIdAndFindTheCallingContext) {
  client->serve = false;
  exec("globalThis.got = []; cefViewApp.call('x', (r) => got.push(r));");
  const std::vector<std::string> calls = client->take(kCallCppFunctionMessage);
  ASSERT_EQ(calls.size(), 1u);
  const std::string callId = renderDelegate->bridge()->bridgeId() + ":0";
  CefJsBridgeRender earlier;  // another bridge's call id for the same callback id
  ASSERT_NE(earlier.bridgeId(), renderDelegate->bridge()->bridgeId());

  const auto answer = [&](CefRefPtr<CefProcessMessage> m) {
    frame->SendProcessMessage(PID_RENDERER, m);
    host->pump();
    return run("got.join('/')");
  };
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "forged", earlier.bridgeId() + ":0"}, {{0, 0}})),
            "");
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "empty", ""}, {{0, 0}})), "");
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "typed"}, {{0, 0}, {2, 5}})), "");
  EXPECT_EQ(renderDelegate->bridge()->pendingCallbacks(), 1u);
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "real", callId}, {{0, 0}})), "real");
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "twice", callId}, {{0, 0}})), "real");

  // An answer delivered on another frame, or after the caller's context went, is ignored.
  CefRefPtr<CefFrame> child = host->createSubFrame(frame, "side", "https://app.test/side");
  exec(child, "cefViewApp.call('y', () => { parent.got.push('child'); })");
  const std::string childCall = renderDelegate->bridge()->bridgeId() + ":1";
  EXPECT_EQ(answer(message(kExecuteJsCallbackMessage, {"", "wrong frame", childCall}, {{0, 1}})), "real");
  EXPECT_EQ(renderDelegate->bridge()->pendingCallbacks(), 1u);
  host->navigate(child, "https://app.test/next");
  EXPECT_EQ(renderDelegate->bridge()->pendingCallbacks(), 0u);
}

TEST_F(JsBridgeTest, RendererRoutingOfTheBrowsersMessages) {
  CefViewRenderDelegate& delegate = *renderDelegate;
  CefRefPtr<CefFrame> rendererFrame = host->rendererFrame(frame);
  struct Case {
    const char* what;
    CefRefPtr<CefProcessMessage> message;
    bool result;
  };
  const Case cases[] = {
      {"answer without a waiting call", message(kExecuteJsCallbackMessage, {"", "a", "c"}, {{0, 4}}), false},
      {"answer with two entries", message(kExecuteJsCallbackMessage, {"", "a"}, {{0, 4}}), true},
      {"answer with a mistyped id", message(kExecuteJsCallbackMessage, {"4", "a", "c"}, {}), true},
      {"page function call", message(kCallJsFunctionMessage, {"f", "", "", ""}, {{2, 1}}), false},
      {"other message", message("Other", {}, {}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(delegate.onProcessMessageReceived(nullptr, rendererFrame, PID_BROWSER, c.message), c.result)
        << c.what;
  CefViewRenderDelegate fresh;  // no bridge yet: answers are consumed, calls not
  EXPECT_TRUE(fresh.onProcessMessageReceived(nullptr, rendererFrame, PID_BROWSER, cases[0].message));
  EXPECT_FALSE(fresh.onProcessMessageReceived(nullptr, rendererFrame, PID_BROWSER, cases[3].message));
}

TEST_F(JsBridgeTest, BridgeFunctionsCheckTheirArguments) {
  exec("cefViewApp.register('m', () => ({}))");
  client->received.clear();
  struct Case {
    const char* call;
    const char* outcome;
    std::vector<std::string> sent;  // "name: args"
  };
  const Case cases[] = {
      {"raw.call('x')", "threw: Invalid arguments.", {}},
      {"raw.call('x', '{}')", "threw: Invalid arguments.", {}},
      {"raw.call('x', '{}', 5)", "threw: Invalid arguments.", {}},
      {"raw.call(5, () => 0)", "threw: Invalid arguments.", {}},
      {"cefViewApp.call('x', {a: 1})", "undefined", {}},  // no callback: refused without a throw
      {"cefViewApp.call('x')", "undefined", {}},
      {"raw.register('x')", "threw: Invalid arguments.", {}},
      {"raw.register('x', 1)", "threw: Invalid arguments.", {}},
      {"raw.setMessageCallback(1, () => 0)", "threw: Invalid arguments.", {}},
      {"raw.unRegister('never')", "threw: Failed to unRegister function.", {}},
      {"raw.removeMessageCallback('never')", "threw: Failed to unRegister function.", {}},
      {"raw.unRegister()", "threw: Invalid arguments.", {}},
      {"raw.unRegister(5)", "threw: Invalid arguments.", {}},
      {"raw.other('a')", "threw: Invalid arguments.", {}},
      {"raw.other('a', 'b')", "refused", {}},
      {"raw.sendMessage('')", "refused", {}},
      {"raw.sendMessage(5)", "refused", {}},
      {"raw.sendMessage('m', [1], 3)", "refused", {}},
      {"raw.sendMessage()", "threw: Invalid arguments.", {}},
      {"cefViewApp.sendMessage('plain')", "undefined", {"plain: "}},
      {"cefViewApp.sendMessage('num', 5)", "undefined", {"num: "}},
      {"cefViewApp.sendMessage('text', 'hello')", "undefined", {"text: 'hello'"}},
      {"cefViewApp.sendMessage('list', [1, 2.5, 'a', true, null, [[1], []], {x: 1}, 3000000000, -0])",
       "undefined",
       {"list: i1|d2.500000|'a'|true|null|[[i1]|[]]|null|d3000000000.000000|d-0.000000"}},
      {"(() => { const a = [1]; a.push(a); return cefViewApp.sendMessage('cycle', [a]); })()",
       "undefined",
       {"cycle: [i1|null]"}},
      {"cefViewApp.unRegister('m')", "undefined", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.call), c.outcome) << c.call;
    std::vector<std::string> sent;
    for (const auto& m : client->received)
      sent.push_back(m->GetName().ToString() + ": " + BridgeClient::describe(m->GetArgumentList()));
    client->received.clear();
    EXPECT_EQ(sent, c.sent) << c.call;
  }
}

TEST_F(JsBridgeTest, CallsFromAnotherFramesContextAreRefused) {
  CefRefPtr<CefFrame> child = host->createSubFrame(frame, "side", "https://app.test/side");
  EXPECT_EQ(
      run(child,
          "(() => { try { return String(parent.raw.call('x', () => 0)); } catch (e) { return e.message; } "
          "})()"),
      "Invalid context.");
  EXPECT_TRUE(client->take(kCallCppFunctionMessage).empty());
}

TEST_F(JsBridgeTest, FocusReportsEditableChangesWithTheCaretBox) {
  exec(
      "globalThis.field = document.createElement('input');"
      "field.style.left = '10.9px'; field.style.top = '-4.5px'; field.style.width = '120px';"
      "field.style.height = '18px';"
      "globalThis.flat = document.createElement('textarea');"
      "globalThis.box = document.createElement('div');"
      "globalThis.box2 = document.createElement('span');"
      "for (const e of [field, flat, box, box2]) document.body.appendChild(e); 0");
  client->received.clear();
  struct Step {
    const char* focus;
    std::vector<std::string> sent;
  };
  const Step steps[] = {
      {"box", {}},  // nothing was editable before
      {"field", {"true|{10,-4,120,18}"}},
      {"flat", {"true"}},  // an empty box adds no rectangle
      {"box", {"false"}},
      {"box2", {}},
      {"field", {"true|{10,-4,120,18}"}},
      {"field.blur(), document.body", {"false"}},
  };
  for (const Step& s : steps) {
    exec(std::string("(") + s.focus + ").focus ? (" + s.focus + ").focus() : 0");
    EXPECT_EQ(client->take(kFocusedNodeChangedMessage), s.sent) << s.focus;
  }
}

}  // namespace
}  // namespace cefview
