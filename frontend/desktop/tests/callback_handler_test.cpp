// Engine events and page utility calls reaching page script through the callback handler, and the
// buffers of those that cannot be delivered.

#include "bridge/include/bridge/base/utils.h"
#include "frontend/desktop/tests/editor_page_fixture.h"

namespace tovra::test {
namespace {

class CallbackHandlerTest : public EditorPageTest {
 protected:
  // Emits a viewport event (scale `scale`) through the engine's event registry.
  void emitViewportEvent(float scale) {
    Schema::BridgeLongLivedCallback envelope;
    envelope.set_eventCode(9);
    auto event = std::make_shared<Schema::ViewportChangedEvent>();
    event->set_scale(scale);
    envelope.set_viewportChanged(event);
    adapter->eventRegistry()->emitEvent(bridge::BridgeEvent::Editor, adapter->encodeToBuffer(envelope));
  }
};

TEST_F(CallbackHandlerTest, EventsReachTheRegisteredFunctionOnlyAfterRegistration) {
  emitViewportEvent(1);  // before registerCallback: dropped
  eval("page.listen()");
  host->pump();
  EXPECT_EQ(eval("page.events"), "[]");
  EXPECT_EQ(liveBuffers(), 0u);

  emitViewportEvent(2);
  EXPECT_EQ(eval("page.events"), "[]");  // never inside the native call
  host->pump();
  EXPECT_EQ(eval("page.events"),
            "[{\"kind\":0,\"event\":{\"eventCode\":9,\"viewportChanged\":{\"scale\":2}}}]");

  // An event already posted when the page unregisters is not delivered, and its buffer goes.
  emitViewportEvent(3);
  eval("cefExtension.unregisterCallback()");
  host->pump();
  EXPECT_EQ(eval("page.events.length"), "1");
  EXPECT_EQ(liveBuffers(), 0u);
  EXPECT_NE(eval("cefExtension.generateEventId()"), eval("cefExtension.generateEventId()"));
}

TEST_F(CallbackHandlerTest, RegistrationFunctionsCheckTheirArguments) {
  struct Case {
    const char* call;
    const char* outcome;
  };
  const Case cases[] = {
      {"registerCallback(() => 0, () => 1)", "undefined"},
      {"registerCallback(5)", "undefined"},
      {"registerJsUtils('wordTokenizer')", "undefined"},
      {"unregisterJsUtils('neverRegistered')", "undefined"},
      {"unregisterJsUtils(5)", "undefined"},
      {"callbackJsUtil(1)", "undefined"},
      {"callbackJsUtil(1, -2)", "undefined"},
      {"callbackJsUtil(4294967290, 999999)", "undefined"},  // nothing awaits that id
      {"generateEventId()", "number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval(std::string("page.outcome(() => cefExtension.") + c.call + ")"), c.outcome) << c.call;
}

TEST_F(CallbackHandlerTest, UtilityCallsRoundTripThroughThePage) {
  eval("page.serveUtility('wordTokenizer', () => ({}))");
  auto registry = adapter->jsUtilRegistry();
  const size_t pendingBefore = registry->pendingCount();
  std::vector<uint32_t> answers;
  registry->wordTokenizer(adapter->encodeToBuffer(Schema::BridgeJsUtilInvoke()),
                          [&](uint32_t handle) { answers.push_back(handle); });
  host->pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(eval("page.utilityCalls.map((c) => c.name)"), "[\"wordTokenizer\"]");
  (void)bridge::takeApiBuffer(answers[0]);

  // Registering the name again replaces the function; a call for an unknown name goes nowhere and
  // its request buffer is released.
  eval("(page.serveUtility('wordTokenizer', () => ({})), page.utilityCalls = [], 0)");
  registry->reportMetrics(adapter->encodeToBuffer(Schema::BridgeJsUtilInvoke()), [&](uint32_t) {});
  host->pump();
  EXPECT_EQ(eval("page.utilityCalls.length"), "0");
  EXPECT_EQ(liveBuffers(), 0u);
  EXPECT_EQ(registry->pendingCount(), pendingBefore);  // no answer will come: nothing waits for one

  // Unregistering all: calls are not even sent.
  eval("cefExtension.unregisterJsUtils()");
  registry->wordTokenizer(adapter->encodeToBuffer(Schema::BridgeJsUtilInvoke()), [&](uint32_t) {});
  host->pump();
  EXPECT_EQ(liveBuffers(), 0u);
  EXPECT_EQ(eval("page.outcome(() => cefExtension.unregisterJsUtils('wordTokenizer'))"), "undefined");
}

TEST_F(CallbackHandlerTest, AReleasedContextLeavesNoCallbackAndNoBuffer) {
  eval("(page.listen(), page.serveUtility('wordTokenizer', () => ({})), 0)");
  const size_t pendingBefore = adapter->jsUtilRegistry()->pendingCount();
  emitViewportEvent(4);  // posted, not yet run
  adapter->jsUtilRegistry()->wordTokenizer(adapter->encodeToBuffer(Schema::BridgeJsUtilInvoke()),
                                           [](uint32_t) {});
  host->navigate(frame, kEditorUrl);  // a reload: the context goes, a new one is wired
  host->pump();
  EXPECT_EQ(liveBuffers(), 0u);
  EXPECT_EQ(adapter->jsUtilRegistry()->pendingCount(), pendingBefore);  // the undelivered call is forgotten
  // The registries no longer call into the page: new events and calls are freed at once.
  emitViewportEvent(5);
  adapter->jsUtilRegistry()->wordTokenizer(adapter->encodeToBuffer(Schema::BridgeJsUtilInvoke()),
                                           [](uint32_t) {});
  host->pump();
  EXPECT_EQ(liveBuffers(), 0u);
  EXPECT_FALSE(adapter->jsUtilRegistry()->hasCallback());
  // The reloaded page is wired again.
  EXPECT_EQ(eval("typeof cefExtension.registerCallback"), "function");
  EXPECT_EQ(delegate->wiredFrames().size(), 1u);
}

}  // namespace
}  // namespace tovra::test
