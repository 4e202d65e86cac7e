// The in-process browser/renderer pair: lifecycle callbacks, process messages, tasks under the
// virtual clock, frames and popups, and the page runtime.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/cef/src/cef_task.h"
#include "platform/cef/tests/test_app.h"

namespace cef::test {
namespace {

class RecordingClient : public CefClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    seen.push_back(std::to_string(browser->GetIdentifier()) + ":" + frame->GetIdentifier().ToString() + ":" +
                   message->GetName().ToString() + ":" + (source == PID_RENDERER ? "renderer" : "browser"));
    lastFrame = frame;
    return true;
  }
  std::vector<std::string> seen;
  CefRefPtr<CefFrame> lastFrame;

 private:
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

class InProcessHostTest : public ::testing::Test {
 protected:
  CefRefPtr<TestApp> app = new TestApp();
};

TEST_F(InProcessHostTest, CallbacksFollowTheBrowserAndContextLifecycle) {
  auto extra = CefDictionaryValue::Create();
  extra->SetString("NativePageUrl", "https://app.test/file/1");
  {
    InProcessHost host(app.get());
    auto browser = host.createBrowser("https://app.test/file/1", extra);
    auto child = host.createSubFrame(browser->GetMainFrame(), "side", "https://app.test/side");
    auto popup = host.createPopup(browser, "https://app.test/popup");
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_FALSE(browser->IsPopup());
    EXPECT_EQ(browser->GetFrameCount(), 2u);
    EXPECT_FALSE(child->IsMain());
    EXPECT_EQ(child->GetParent()->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());
    EXPECT_EQ(host.rendererFrame(child)->GetBrowser()->GetIdentifier(), browser->GetIdentifier());
    EXPECT_EQ(browser->GetFrameByName("side")->GetURL(), "https://app.test/side");
    // The browser side has no V8; the renderer side has one context per frame.
    EXPECT_EQ(child->GetV8Context(), nullptr);
    auto contexts = {host.rendererFrame(browser->GetMainFrame())->GetV8Context(),
                     host.rendererFrame(child)->GetV8Context(),
                     host.rendererFrame(popup->GetMainFrame())->GetV8Context()};
    for (auto& c : contexts) ASSERT_TRUE(c && c->IsValid());
    EXPECT_EQ(eval(host, child, "[window.name, parent !== window, top === parent, opener]"),
              "[\"side\",true,true,null]");
    EXPECT_EQ(eval(host, popup->GetMainFrame(), "opener.location.href"), "https://app.test/file/1");
    host.closeBrowser(popup);
    EXPECT_FALSE(popup->IsValid());
    EXPECT_FALSE(popup->GetMainFrame()->IsValid());
  }
  EXPECT_EQ(app->events, (std::vector<std::string>{"webkit", "browser+1", "context+1-1", "context+1-2",
                                                   "browser+2", "context+2-1", "context-2-1", "browser-2",
                                                   "context-1-2", "context-1-1", "browser-1"}));
  ASSERT_TRUE(app->lastExtra == nullptr);  // the popup came without extra information
}

TEST_F(InProcessHostTest, ProcessMessagesTravelBothWaysAsReadOnlyCopies) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  app->onMessage = [](CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
    if (message->GetName() != "ping") return;
    auto reply = CefProcessMessage::Create("pong");
    reply->GetArgumentList()->SetInt(0, message->GetArgumentList()->GetInt(0) + 1);
    frame->SendProcessMessage(PID_BROWSER, reply);
  };
  InProcessHost host(app.get(), client.get());
  auto browser = host.createBrowser("https://app.test/");
  auto child = host.createSubFrame(browser->GetMainFrame(), "c", "https://app.test/c");

  auto ping = CefProcessMessage::Create("ping");
  auto nested = CefDictionaryValue::Create();
  nested->SetString("k", "v");
  ping->GetArgumentList()->SetInt(0, 41);
  ping->GetArgumentList()->SetDictionary(1, nested);
  child->SendProcessMessage(PID_RENDERER, ping);
  child->SendProcessMessage(PID_BROWSER, ping);  // wrong direction for a browser-side frame: dropped
  EXPECT_TRUE(app->received.empty());            // nothing moves until pumped

  host.pump();
  ASSERT_EQ(app->received.size(), 1u);
  EXPECT_EQ(app->received[0].frameId, child->GetIdentifier());
  auto got = app->received[0].message;
  EXPECT_TRUE(got->IsReadOnly());
  EXPECT_FALSE(got->GetArgumentList()->SetInt(0, 1));
  EXPECT_FALSE(got->GetArgumentList()->GetDictionary(1)->SetInt("x", 1));
  EXPECT_FALSE(ping->IsReadOnly());  // the sender's message stays writable
  EXPECT_EQ(got->GetArgumentList()->GetDictionary(1)->GetString("k"), "v");

  ASSERT_EQ(host.messagesToBrowser().size(), 1u);
  EXPECT_EQ(host.messagesToBrowser()[0].message->GetName(), "pong");
  EXPECT_EQ(host.messagesToBrowser()[0].message->GetArgumentList()->GetInt(0), 42);
  EXPECT_EQ(client->seen, (std::vector<std::string>{"1:1-2:pong:renderer"}));
  EXPECT_TRUE(client->lastFrame == child);  // the browser-side view of the same frame

  // Script from the browser side waits for the renderer thread; the renderer side runs it at once.
  child->ExecuteJavaScript("globalThis.order = (globalThis.order || '') + 'b';", "", 0);
  host.rendererFrame(child)->ExecuteJavaScript("globalThis.order = (globalThis.order || '') + 'r';", "", 0);
  EXPECT_EQ(eval(host, child, "order"), "r");
  host.pump();
  EXPECT_EQ(eval(host, child, "order"), "rb");

  // A message for a frame that went away before delivery is dropped.
  child->SendProcessMessage(PID_RENDERER, ping);
  host.removeFrame(child);
  host.pump();
  EXPECT_EQ(app->received.size(), 1u);
}

TEST_F(InProcessHostTest, TasksRunInOrderUnderTheVirtualClockWithMicrotasksAfterEach) {
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  auto& renderer = taskRunner(TID_RENDERER);
  EXPECT_TRUE(CefCurrentlyOn(TID_RENDERER));
  std::vector<std::string> order;
  host.runScript(frame, "globalThis.log = []; Promise.resolve().then(() => log.push('micro-at-load'));");
  CefPostDelayedTask(TID_RENDERER, std::function<void()>([&] { order.push_back("d30"); }), 30);
  CefPostDelayedTask(TID_UI, std::function<void()>([&] { order.push_back("ui10"); }), 10);
  CefPostTask(TID_RENDERER, std::function<void()>([&] {
                order.push_back("t1");
                host.runScript(frame, "Promise.resolve().then(() => log.push('micro-of-t1'))");
              }));
  CefPostTask(TID_RENDERER,
              std::function<void()>([&] { order.push_back("t2:" + eval(host, frame, "log.join()")); }));
  host.runScript(frame,
                 "setTimeout(() => log.push('timeout20'), 20); "
                 "const id = setInterval(() => { log.push('tick@' + performance.now()); "
                 "if (log.filter(x => x.startsWith('tick')).length === 3) clearInterval(id); }, 8);");
  host.pump();
  EXPECT_EQ(order, (std::vector<std::string>{"t1", "t2:micro-at-load,micro-of-t1"}));
  host.advance(25);
  EXPECT_EQ(renderer.nowMs(), 25);
  EXPECT_EQ(order.back(), "ui10");
  EXPECT_EQ(eval(host, frame, "log.slice(2).join()"), "tick@8,tick@16,timeout20,tick@24");
  host.advance(100);
  EXPECT_EQ(order.back(), "d30");
  EXPECT_EQ(eval(host, frame, "log.length"), "6");  // the interval stopped after three ticks
}

TEST_F(InProcessHostTest, TasksPostedFromOtherThreadsRunWhenPumped) {
  InProcessHost host(app.get());
  std::atomic<int> ran{0};
  std::thread other([&] {
    EXPECT_FALSE(CefCurrentlyOn(TID_RENDERER));
    for (int i = 0; i < 100; ++i) CefPostTask(TID_RENDERER, std::function<void()>([&] { ++ran; }));
  });
  other.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(host.pump(), 100);
  EXPECT_EQ(ran.load(), 100);
}

TEST_F(InProcessHostTest, UncaughtExceptionsReachTheHandlerWithTheirStack) {
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  EXPECT_FALSE(host.runScript(
      frame, "function inner() { throw new Error('bad'); }\nfunction outer() { inner(); }\nouter();",
      "https://app.test/app.js", 1));
  host.runScript(
      frame,
      "setTimeout(() => { null.x; }, 5); document.body.addEventListener('click', () => { throw 'str'; });"
      "document.body.addEventListener('click', () => { globalThis.second = true; }); document.body.click();");
  host.advance(5);
  ASSERT_EQ(app->exceptions.size(), 3u);
  EXPECT_EQ(app->exceptions[0]->GetMessage(), "Uncaught Error: bad");
  EXPECT_EQ(app->exceptions[0]->GetScriptResourceName(), "https://app.test/app.js");
  EXPECT_EQ(app->exceptions[0]->GetLineNumber(), 1);
  ASSERT_EQ(app->stacks[0]->GetFrameCount(), 3);
  EXPECT_EQ(app->stacks[0]->GetFrame(0)->GetFunctionName(), "inner");
  EXPECT_EQ(app->stacks[0]->GetFrame(1)->GetFunctionName(), "outer");
  EXPECT_EQ(app->stacks[0]->GetFrame(1)->GetLineNumber(), 2);
  EXPECT_EQ(app->exceptions[1]->GetMessage(), "Uncaught str");
  EXPECT_EQ(eval(host, frame, "globalThis.second"), "true");  // a throwing listener does not stop the others
  EXPECT_EQ(app->exceptions[2]->GetMessage(),
            "Uncaught TypeError: Cannot read properties of null (reading 'x')");
}

TEST_F(InProcessHostTest, PageRuntimeGivesDocumentEventsAndObservers) {
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/file/7?x=1#h")->GetMainFrame();
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"[location.origin, location.pathname, location.search, location.hash]",
       "[\"https://app.test\",\"/file/7\",\"?x=1\",\"#h\"]"},
      {"[window === globalThis, document.body.tagName, document.activeElement === document.body, "
       "document.hidden]",
       "[true,\"BODY\",true,false]"},
      {"(() => { const d = document.createElement('div'); d.id = 'velquin_canvas'; "
       "document.body.appendChild(d);"
       " return document.getElementById('velquin_canvas') === d && document.querySelector('#velquin_canvas') "
       "=== d; })()",
       "true"},
      // Capture on the way down, target, then bubbling up to the window.
      {"(() => { const seen = []; const c = document.getElementById('velquin_canvas');"
       " window.addEventListener('mousedown', () => seen.push('win-capture'), true);"
       " window.addEventListener('mousedown', (e) => seen.push('win:' + e.clientX));"
       " document.addEventListener('mousedown', (e) => seen.push('doc:' + (e.target === c)));"
       " c.addEventListener('mousedown', () => seen.push('canvas'));"
       " c.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, clientX: 12, buttons: 1}));"
       " c.dispatchEvent(new MouseEvent('mousedown', {clientX: 3}));"
       " return seen; })()",
       "[\"win-capture\",\"canvas\",\"doc:true\",\"win:12\",\"win-capture\",\"canvas\"]"},
      {"(() => { let n = 0; const f = () => n++; document.addEventListener('x', f, {once: true});"
       " document.dispatchEvent(new Event('x')); document.dispatchEvent(new Event('x')); return n; })()",
       "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(host, frame, c.code), c.expected) << c.code;

  // Mutation records arrive as one batch after the script, as a microtask.
  host.runScript(
      frame,
      "globalThis.records = []; const mo = new MutationObserver((rs) => records.push(rs.map(r => r.type + "
      "':' + (r.attributeName || r.addedNodes.length + '/' + r.removedNodes.length))));"
      "mo.observe(document.body, {childList: true, subtree: true, attributes: true});"
      "const p = document.createElement('p'); document.body.appendChild(p); p.setAttribute('data-x', 1);"
      "p.remove(); document.head.appendChild(document.createElement('meta'));");
  EXPECT_EQ(eval(host, frame, "records"), "[[\"childList:1/0\",\"attributes:data-x\",\"childList:0/1\"]]");

  // Visibility comes from the host.
  host.runScript(
      frame,
      "globalThis.vis = []; document.addEventListener('visibilitychange', () => vis.push(document.hidden));"
      "window.addEventListener('blur', () => vis.push('blur'));");
  host.setHidden(host.rendererBrowser(frame->GetBrowser()), true);
  host.setHidden(frame->GetBrowser(), true);
  host.setHidden(frame->GetBrowser(), false);
  host.windowEvent(frame, "blur");
  EXPECT_EQ(eval(host, frame, "[vis, document.visibilityState]"), "[[true,false,\"blur\"],\"visible\"]");
}

TEST_F(InProcessHostTest, FocusChangesReachTheHandlerAsDomNodes) {
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  host.runScript(
      frame,
      "const add = (tag, id, setup) => { const e = document.createElement(tag); e.id = id;"
      " if (setup) setup(e); document.body.appendChild(e); return e; };"
      "add('input', 'velquin_text_input'); add('input', 'box', e => e.setAttribute('type', 'checkbox'));"
      "add('textarea', 'ro', e => e.readOnly = true); add('div', 'rich', e => e.contentEditable = 'true');"
      "add('span', 'plain');");
  struct Case {
    const char* id;
    bool editable;
    const char* tag;
  } cases[] = {{"velquin_text_input", true, "INPUT"},
               {"box", false, "INPUT"},
               {"ro", false, "TEXTAREA"},
               {"rich", true, "DIV"},
               {"plain", false, "SPAN"}};
  for (const auto& c : cases) {
    app->focused.clear();
    host.runScript(frame, std::string("document.getElementById('") + c.id + "').focus()");
    ASSERT_EQ(app->focused.size(), 1u) << c.id;
    auto node = app->focused[0];
    ASSERT_TRUE(node) << c.id;
    EXPECT_TRUE(node->IsElement());
    EXPECT_EQ(node->IsEditable(), c.editable) << c.id;
    EXPECT_EQ(node->GetElementTagName(), c.tag);
    EXPECT_EQ(node->GetElementAttribute("id"), c.id);
    EXPECT_TRUE(node->HasElementAttribute("id"));
    EXPECT_FALSE(node->HasElementAttribute("nope"));
  }
  // Focusing the same element again reports nothing; leaving it reports no node.
  app->focused.clear();
  host.runScript(frame, "document.getElementById('plain').focus(); document.getElementById('plain').blur();");
  ASSERT_EQ(app->focused.size(), 1u);
  EXPECT_EQ(app->focused[0], nullptr);
  EXPECT_EQ(eval(host, frame, "document.activeElement.tagName"), "BODY");
}

TEST_F(InProcessHostTest, LocalStorageIsSharedPerOriginAndConsoleIsRecorded) {
  InProcessHost host(app.get());
  auto a = host.createBrowser("https://app.test/one")->GetMainFrame();
  auto b = host.createBrowser("https://app.test/two")->GetMainFrame();
  auto other = host.createBrowser("https://other.test/")->GetMainFrame();
  host.runScript(a,
                 "localStorage.setItem('authToken', 'tok'); localStorage.setItem('n', 5); "
                 "console.log('stored', {n: 5});");
  EXPECT_EQ(
      eval(host, b, "[localStorage.getItem('authToken'), localStorage.getItem('n'), localStorage.length]"),
      "[\"tok\",\"5\",2]");
  EXPECT_EQ(eval(host, other, "[localStorage.getItem('authToken'), localStorage.length]"), "[null,0]");
  host.navigate(a, "https://app.test/again");  // survives a reload
  EXPECT_EQ(eval(host, a, "localStorage.getItem('authToken')"), "tok");
  host.runScript(
      b, "localStorage.removeItem('n'); console.warn('gone', localStorage.key(0), localStorage.key(1));");
  ASSERT_EQ(host.consoleMessages().size(), 2u);
  EXPECT_EQ(host.consoleMessages()[0].text, "stored {\"n\":5}");
  EXPECT_EQ(host.consoleMessages()[1].level, "warn");
  EXPECT_EQ(host.consoleMessages()[1].text, "gone authToken null");
  EXPECT_EQ(host.consoleMessages()[1].frameId, b->GetIdentifier());
}

// The pinned kiwi-schema package's CommonJS bundle runs in a frame; a message it encodes crosses
// into native code as an ArrayBuffer, and native bytes come back to be decoded.
TEST_F(InProcessHostTest, KiwiSchemaBundleEncodesInAFrame) {
  std::ifstream in(std::string(TOVRA_SOURCE_DIR) + "/tools/node/node_modules/kiwi-schema/kiwi.js");
  ASSERT_TRUE(in) << "run tools/install-deps.sh";
  std::stringstream source;
  source << in.rdbuf();

  std::vector<unsigned char> received;
  // Bytes of {id: 300, name: "héllo", values: [1.5, -2]} from Node's kiwi-schema.
  static unsigned char kExpected[] = {1, 172, 2,   2, 104, 195, 169, 108, 108, 111, 0,
                                      3, 2,   127, 0, 0,   128, 128, 1,   0,   0,   0};
  app->onContext = [&](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
    context->GetGlobal()->SetValue(
        "native", CefV8Value::CreateFunction(
                      "native", new LambdaHandler([&](const CefString&, CefRefPtr<CefV8Value>,
                                                      const CefV8ValueList& args,
                                                      CefRefPtr<CefV8Value>& retval, CefString& exception) {
                        if (args.size() != 1 || !args[0]->IsArrayBuffer()) {
                          exception = "Invalid arguments";
                          return true;
                        }
                        auto* p = static_cast<unsigned char*>(args[0]->GetArrayBufferData());
                        received.assign(p, p + args[0]->GetArrayBufferByteLength());
                        retval = CefV8Value::CreateArrayBufferWithCopy(kExpected, sizeof kExpected);
                        return true;
                      })));
  };
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  ASSERT_TRUE(host.loadCommonJs(frame, source.str(), "kiwi", "https://app.test/kiwi.js"));
  EXPECT_FALSE(host.loadCommonJs(frame, "", "not a name", "x"));
  EXPECT_EQ(
      eval(host, frame,
           "(() => { const s = kiwi.compileSchema(kiwi.parseSchema("
           "'message Req { uint id = 1; string name = 2; float[] values = 3; }'));"
           " const bytes = s.encodeReq({id: 300, name: 'h\\u00e9llo', values: [1.5, -2]});"
           " const back = native(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));"
           " return s.decodeReq(new Uint8Array(back)); })()"),
      "{\"id\":300,\"name\":\"héllo\",\"values\":[1.5,-2]}");
  EXPECT_EQ(received, std::vector<unsigned char>(std::begin(kExpected), std::end(kExpected)));
  EXPECT_TRUE(app->exceptions.empty());
}

}  // namespace
}  // namespace cef::test
