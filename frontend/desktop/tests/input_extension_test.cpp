// The page's input functions and the injected DOM-listener scripts, as the records the engine's
// platform event handler receives.

#include <sstream>

#include "frontend/desktop/tests/editor_page_fixture.h"
#include "interaction/src/platform_cef_event_handler.h"

namespace tovra::test {
namespace {

// Writes each record as one line of text.
class RecordingHandler : public interaction::PlatformCefEventHandler {
 public:
  void handleBlur() override { lines.push_back("blur"); }
  void handleMouse(int kind, const interaction::MouseEventData& d) override {
    std::ostringstream s;
    s << "mouse " << kind << " " << d.x << "," << d.y << " move " << d.movementX << "," << d.movementY << " t"
      << d.timeStamp << " b" << d.buttons << " " << d.alt << d.ctrl << d.meta << d.shift;
    lines.push_back(s.str());
  }
  void handleKeyboard(int kind, const interaction::KeyboardEventData& d) override {
    std::ostringstream s;
    s << "key " << kind << " " << d.key << " " << d.code << " " << d.shift << d.ctrl << d.alt << d.meta
      << " t" << d.timeStamp;
    lines.push_back(s.str());
  }
  bool handleTouch(int kind, const interaction::TouchEventData& d) override {
    std::ostringstream s;
    s << "touch " << kind << " n" << d.count;
    for (const auto& p : d.points)
      s << " " << p.x << "," << p.y << "#" << p.identifier << p.alt << p.ctrl << p.meta << p.shift;
    lines.push_back(s.str());
    return true;
  }
  void handleVisibilityChange(bool hidden) override {
    lines.push_back(std::string("hidden ") + (hidden ? "1" : "0"));
  }
  void handleScrollGesture(const interaction::GestureEventData& d) override {
    lines.push_back("scroll " + gesture(d));
  }
  void handleScaleGesture(const interaction::GestureEventData& d) override {
    lines.push_back("scale " + gesture(d));
  }

  static std::string gesture(const interaction::GestureEventData& d) {
    std::ostringstream s;
    s << d.deltaX << "," << d.deltaY << " at " << d.clientX << "," << d.clientY << " t" << d.timeStamp << " s"
      << d.scale << " k" << int(d.deviceKind) << " st" << int(d.state) << " " << d.alt << d.ctrl << d.meta
      << d.shift;
    return s.str();
  }
  std::vector<std::string> lines;
};

class InputExtensionTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    interaction::setPlatformCefEventHandler(recorder);
  }
  void TearDown() override {
    interaction::setPlatformCefEventHandler(nullptr);
    EditorPageTest::TearDown();
  }
  void loadEnd() {
    frame->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("OnLoadEndNotification"));
    host->pump();
  }
  std::shared_ptr<RecordingHandler> recorder = std::make_shared<RecordingHandler>();
};

TEST_F(InputExtensionTest, CallsBecomeRecordsOrAreNotTaken) {
  struct Case {
    const char* call;
    const char* record;  // null: not taken
  };
  const Case cases[] = {
      {"cefMouseEvent(1, 10.5, 20, 1, -1, 99, 1, true, false, false, true)",
       "mouse 1 10.5,20 move 1,-1 t99 b1 1001"},
      {"cefMouseEvent(2, 1, 2, 3, 4, 5, -1, 'yes', 0, null, false)", "mouse 2 1,2 move 3,4 t5 b-1 0000"},
      {"cefMouseEvent(1, 1, 2, 3, 4, 5, 6, true, true, true)", nullptr},  // ten arguments
      {"cefMouseEvent('1', 1, 2, 3, 4, 5, 6, true, true, true, true)", nullptr},
      {"cefKeyboardEvent(8, 'Enter', 'Enter', true, false, true, false, 12.5)",
       "key 8 Enter Enter 1010 t12.5"},
      {"cefKeyboardEvent(7, 'a', 'KeyA', false, false, false, false, 1)", "key 7 a KeyA 0000 t1"},
      {"cefKeyboardEvent(8, 'a', 'KeyA', false, false, false)", nullptr},
      {"cefTouchEvent(4, 3, 2, 5, 6, 7, false, true, false, false, 8, 9)", "touch 4 n1 5,6#70100"},
      {"cefTouchEvent(5, 3, 0)", "touch 5 n0"},
      {"cefTouchEvent(5, 3, 65)", nullptr},
      {"cefTouchEvent(5, 3, -1)", nullptr},
      {"handleScaleGestureEvent({})", "scale 0,0 at 0,0 t0 s0 k0 st0 0000"},
      {"handleScaleGestureEvent({deltaX: 4, clientX: 1, clientY: 2, timeStamp: 3, scale: 1.5, deviceKind: 1, "
       "state: "
       "258, ctrlKey: true})",
       "scale 0,0 at 1,2 t3 s1.5 k1 st2 0100"},
      {"handleScaleGestureEvent({}, {})", nullptr},
      {"handleScaleGestureEvent(4)", nullptr},
      {"handleScrollGestureEvent({deltaX: -3, deltaY: 2, shiftKey: true})",
       "scroll -3,2 at 0,0 t0 s0 k0 st0 0001"},
      {"cefVisibilityChangeEvent()", nullptr},
      {"cefVisibilityChangeEvent('hidden')", "hidden 0"},
      {"cefVisibilityChangeEvent(true)", "hidden 1"},
      {"cefBlurEvent(1, 2)", "blur"},
  };
  for (const Case& c : cases) {
    recorder->lines.clear();
    EXPECT_EQ(eval(std::string("page.outcome(() => cefExtension.") + c.call + ")"), "undefined") << c.call;
    EXPECT_EQ(recorder->lines, c.record ? std::vector<std::string>{c.record} : std::vector<std::string>{})
        << c.call;
  }
}

TEST_F(InputExtensionTest, InjectedScriptsTurnDomEventsIntoRecords) {
  eval(
      "(() => { const c = document.createElement('div'); c.id = 'velquin_canvas';"
      " c.appendChild(document.createElement('span'));"
      " const panel = document.createElement('div'); panel.id = 'panel';"
      " document.body.appendChild(c); document.body.appendChild(panel); return 0; })()");
  loadEnd();
  EXPECT_EQ(recorder->lines, std::vector<std::string>{"hidden 0"});  // the state at injection
  recorder->lines.clear();
  eval(
      "(() => { const c = document.getElementById('velquin_canvas'), p = document.getElementById('panel');"
      " const at = (type, target, x, extra) => target.dispatchEvent(new MouseEvent(type,"
      "   Object.assign({bubbles: true, clientX: x, clientY: x + 1, buttons: 1}, extra || {})));"
      " at('mousemove', p, 5);"             // outside, no drag: -1,-1
      " at('mousemove', c.firstChild, 6);"  // inside the canvas
      " at('mousedown', p, 7);"             // a press off the canvas is not sent
      " at('mousedown', c, 8, {altKey: true});"
      " at('mousemove', p, 9);"  // the drag keeps real coordinates
      " at('mouseup', p, 10);"
      " at('mousemove', p, 11);"
      " return 0; })()");
  std::vector<std::string> kinds;
  for (const auto& line : recorder->lines) kinds.push_back(line.substr(0, line.find(" move")));
  EXPECT_EQ(kinds, (std::vector<std::string>{"mouse 2 -1,-1", "mouse 2 6,7", "mouse 1 8,9", "mouse 2 9,10",
                                             "mouse 3 10,11", "mouse 2 -1,-1"}));

  // Touches count only from a start on the canvas.
  recorder->lines.clear();
  eval(
      "(() => { const c = document.getElementById('velquin_canvas'), p = document.getElementById('panel');"
      " const touch = (type, target, x) => target.dispatchEvent(new TouchEvent(type, {bubbles: true,"
      "   changedTouches: [{clientX: x, clientY: 2, identifier: 3}]}));"
      " touch('touchstart', p, 1); touch('touchmove', p, 2);"
      " touch('touchstart', c, 3); touch('touchmove', p, 4); touch('touchend', p, 5); touch('touchmove', c, "
      "6);"
      " return 0; })()");
  EXPECT_EQ(recorder->lines, (std::vector<std::string>{"touch 4 n1 3,2#30000", "touch 5 n1 4,2#30000",
                                                       "touch 6 n1 5,2#30000"}));

  // A second injection binds mouse and touch once more (no effect) but blur and visibility again.
  loadEnd();
  recorder->lines.clear();
  host->windowEvent(frame, "blur");
  host->setHidden(browser, true);
  EXPECT_EQ(recorder->lines, (std::vector<std::string>{"blur", "blur", "hidden 1", "hidden 1"}));
}

TEST_F(InputExtensionTest, WithoutAnEngineHandlerTheEventIsDroppedWithALogLine) {
  interaction::setPlatformCefEventHandler(nullptr);
  EXPECT_EQ(
      eval("page.outcome(() => cefExtension.cefMouseEvent(1, 1, 2, 3, 4, 5, 6, true, true, true, true))"),
      "undefined");
  EXPECT_TRUE(log.contains("[PlatformCefEventHandler] ExtendC_HandleMouseEvent: handler is null"));
}

}  // namespace
}  // namespace tovra::test
