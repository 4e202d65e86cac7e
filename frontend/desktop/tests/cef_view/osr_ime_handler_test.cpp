#include <gtest/gtest.h>

#include <memory>

#include "cef_view/osr/win/osr_ime_handler_win.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using platform::ImeComposition;
using platform::InputMethodStandIn;
using platform::VirtualDesktop;
using Calls = std::vector<std::string>;

CefCompositionUnderline line(uint32_t from, uint32_t to, bool thick) {
  CefCompositionUnderline u;
  u.range = {from, to};
  u.color = 0xFF000000;
  u.thick = thick ? 1 : 0;
  return u;
}

class OsrImeHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    InputMethodStandIn::reset();
    WNDCLASS cls;
    cls.lpszClassName = "ImeView";
    RegisterClass(&cls);
    window_ = CreateWindowEx(0, "ImeView", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    SetFocus(window_);
    handler_ = std::make_unique<OsrImeHandlerWin>(window_);
  }
  void TearDown() override {
    handler_.reset();
    EXPECT_EQ(InputMethodStandIn::outstandingContexts(), 0);
    InputMethodStandIn::reset();
    VirtualDesktop::reset();
  }
  void useLayout(const std::optional<std::string>& name) {
    InputMethodStandIn::setKeyboardLayoutName(name);
    handler_->setInputLanguage();
    handler_->createImeWindow();
  }

  HWND window_ = nullptr;
  std::unique_ptr<OsrImeHandlerWin> handler_;
};

TEST_F(OsrImeHandlerTest, UnderlinesAndCompositionStart) {
  struct Case {
    const char* name;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    int cursor;
    LPARAM flags;
    std::vector<CefCompositionUnderline> underlines;
    int start;
  };
  const LPARAM kAttr = GCS_COMPSTR | GCS_COMPATTR;
  const LPARAM kClause = GCS_COMPSTR | GCS_COMPCLAUSE;
  const Case cases[] = {
      {"target in the middle",
       {ATTR_INPUT, ATTR_INPUT, ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_CONVERTED},
       {},
       0,
       kAttr,
       {line(0, 2, false), line(2, 4, true), line(4, 5, false)},
       0},
      {"no attributes or clauses", {}, {}, 0, GCS_COMPSTR, {line(0, 5, false)}, 0},
      {"attributes not announced", {1, 1, 1, 1, 1}, {}, 0, GCS_COMPSTR, {line(0, 5, false)}, 0},
      {"all not converted targets",
       std::vector<uint8_t>(5, ATTR_TARGET_NOTCONVERTED),
       {},
       0,
       kAttr,
       {line(0, 5, true)},
       0},
      {"no target attribute", std::vector<uint8_t>(5, ATTR_CONVERTED), {}, 0, kAttr, {line(0, 5, false)}, 0},
      {"clauses without a target", {}, {0, 2, 5}, 0, kClause, {line(0, 2, false), line(2, 5, false)}, 0},
      {"clauses with the target first",
       {1, 1, 0, 0, 0},
       {0, 2, 5},
       0,
       kClause | GCS_COMPATTR,
       {line(0, 2, true), line(2, 5, false)},
       0},
      {"one boundary is no clause", {}, {0}, 0, kClause, {line(0, 5, false)}, 0},
      {"cursor position", {}, {}, 3, GCS_COMPSTR | GCS_CURSORPOS, {line(0, 5, false)}, 3},
      {"cursor that does not move",
       {},
       {},
       3,
       GCS_COMPSTR | GCS_CURSORPOS | CS_NOMOVECARET,
       {line(0, 5, false)},
       0},
  };
  for (const Case& c : cases) {
    ImeComposition composition;
    composition.composition = u"\u304b\u3093\u3058abc";
    composition.composition.resize(5);
    composition.attributes = c.attributes;
    composition.clauses = c.clauses;
    composition.cursor = c.cursor;
    InputMethodStandIn::setComposition(window_, composition);
    CefString text;
    std::vector<CefCompositionUnderline> underlines = {line(9, 9, true)};
    int start = -1;
    ASSERT_TRUE(handler_->getComposition(c.flags, text, underlines, start)) << c.name;
    EXPECT_EQ(text.ToString16(), composition.composition) << c.name;
    EXPECT_EQ(underlines, c.underlines) << c.name;
    EXPECT_EQ(start, c.start) << c.name;
  }
}

TEST_F(OsrImeHandlerTest, StringsAreReadOnlyWhenAnnounced) {
  ImeComposition composition;
  composition.result = u"\u6f22\u5b57";
  composition.composition = std::u16string(u"ab\0cd", 5);
  InputMethodStandIn::setComposition(window_, composition);
  CefString text("old");
  EXPECT_FALSE(handler_->getResult(GCS_COMPSTR, text));
  EXPECT_EQ(text.ToString(), "old");
  EXPECT_TRUE(handler_->getResult(GCS_RESULTSTR, text));
  EXPECT_EQ(text.ToString16(), u"\u6f22\u5b57");
  std::vector<CefCompositionUnderline> underlines;
  int start = 0;
  EXPECT_TRUE(handler_->getComposition(GCS_COMPSTR, text, underlines, start));
  EXPECT_EQ(text.ToString16(), u"ab");  // up to the first NUL
  EXPECT_EQ(underlines, (std::vector<CefCompositionUnderline>{line(0, 2, false)}));

  InputMethodStandIn::setComposition(window_, ImeComposition{});
  EXPECT_FALSE(handler_->getComposition(GCS_COMPSTR, text, underlines, start));  // nothing to read
  composition.composition = std::u16string(1, u'\0');
  InputMethodStandIn::setComposition(window_, composition);
  EXPECT_TRUE(handler_->getComposition(GCS_COMPSTR, text, underlines, start));
  EXPECT_TRUE(text.empty());
}

TEST_F(OsrImeHandlerTest, ImeWindowsFollowTheCompositionByLanguage) {
  const std::vector<CefRect> bounds = {CefRect(100, 50, 8, 16), CefRect(108, 50, 9, 16)};
  struct Case {
    std::optional<std::string> layout;
    Calls created;
    Calls first;   // composition range reported, cursor unknown: the first character
    Calls second;  // cursor on the second character
  };
  const Case cases[] = {
      {"00000411",  // Japanese: caret at the bottom of the character
       {"caret create 1x1"},
       {"composition-window point 100,50", "caret pos 100,66",
        "candidate 0 exclude 100,50 area 100,50-108,66"},
       {"composition-window point 108,50", "caret pos 108,66",
        "candidate 0 exclude 108,50 area 108,50-117,66"}},
      {"00000804",  // Chinese: candidate and caret at the top
       {"caret create 1x1"},
       {"composition-window point 100,50", "candidate 0 pos 100,50", "caret pos 100,50",
        "candidate 0 exclude 100,50 area 100,50-108,66"},
       {"composition-window point 108,50", "candidate 0 pos 108,50", "caret pos 108,50",
        "candidate 0 exclude 108,50 area 108,50-117,66"}},
      {"00000412",  // Korean: no caret, exclusion one pixel lower
       {},
       {"composition-window point 100,50", "candidate 0 exclude 100,51 area 100,51-108,67"},
       {"composition-window point 108,50", "candidate 0 exclude 108,51 area 108,51-117,67"}},
      {std::nullopt,  // unreadable: US English
       {},
       {"composition-window point 100,50", "candidate 0 exclude 100,50 area 100,50-108,66"},
       {"composition-window point 108,50", "candidate 0 exclude 108,50 area 108,50-117,66"}},
  };
  for (const Case& c : cases) {
    const std::string name = c.layout.value_or("unreadable");
    handler_ = std::make_unique<OsrImeHandlerWin>(window_);
    InputMethodStandIn::clearCalls();
    useLayout(c.layout);
    EXPECT_EQ(InputMethodStandIn::calls(), c.created) << name;
    InputMethodStandIn::clearCalls();
    handler_->changeCompositionRange({10, 12}, bounds);
    EXPECT_EQ(InputMethodStandIn::calls(), c.first) << name;
    InputMethodStandIn::clearCalls();
    handler_->updateCaretPosition(11);
    EXPECT_EQ(InputMethodStandIn::calls(), c.second) << name;
    handler_->destroyImeWindow();
    EXPECT_FALSE(InputMethodStandIn::hasCaret(window_)) << name;
  }
}

TEST_F(OsrImeHandlerTest, CaretRectanglePlacesTheWindows) {
  useLayout("00000411");
  InputMethodStandIn::clearCalls();
  handler_->moveImeWindow();  // no caret rectangle and no bounds yet
  EXPECT_TRUE(InputMethodStandIn::calls().empty());

  SetFocus(nullptr);
  handler_->setCaretRect(CefRect(20, 30, 2, 18));  // placed without the focus, for every language
  EXPECT_EQ(InputMethodStandIn::calls(),
            (Calls{"composition-window point 20,48", "candidate 0 pos 20,48",
                   "candidate 0 exclude 20,48 area 20,30-22,48", "caret pos 20,48"}));
  InputMethodStandIn::clearCalls();
  handler_->moveImeWindow();  // needs the focus
  EXPECT_TRUE(InputMethodStandIn::calls().empty());

  SetFocus(window_);
  handler_->moveImeWindow();  // below the caret, no height
  EXPECT_EQ(InputMethodStandIn::calls(), (Calls{"composition-window point 20,48", "caret pos 20,48",
                                                "candidate 0 exclude 20,48 area 20,48-22,48"}));
  // A new caret rectangle forgets the composition bounds.
  handler_->changeCompositionRange({0, 1}, {CefRect(200, 100, 8, 16)});
  handler_->setCaretRect(CefRect(40, 10, 2, 10));
  InputMethodStandIn::clearCalls();
  handler_->moveImeWindow();
  EXPECT_EQ(InputMethodStandIn::calls().front(), "composition-window point 40,20");
}

TEST_F(OsrImeHandlerTest, EnablingDisablingAndCancelling) {
  struct Step {
    const char* name;
    std::function<void(OsrImeHandlerWin&)> run;
    Calls calls;
  };
  auto compose = [this](OsrImeHandlerWin& h) {
    ImeComposition composition;
    composition.composition = u"ka";
    InputMethodStandIn::setComposition(window_, composition);
    CefString text;
    std::vector<CefCompositionUnderline> underlines;
    int start = 0;
    ASSERT_TRUE(h.getComposition(GCS_COMPSTR, text, underlines, start));
  };
  const Step steps[] = {
      {"cancel, not composing", [](OsrImeHandlerWin& h) { h.cancelComposition(); }, {}},
      {"disable, not composing", [](OsrImeHandlerWin& h) { h.disableIme(); }, {"associate none"}},
      {"no context while disabled",
       [](OsrImeHandlerWin& h) {
         CefString text;
         EXPECT_FALSE(h.getResult(GCS_RESULTSTR, text));
       },
       {}},
      {"enable", [](OsrImeHandlerWin& h) { h.enableIme(); }, {"associate default"}},
      {"compose", compose, {}},
      {"cancel", [](OsrImeHandlerWin& h) { h.cancelComposition(); }, {"notify composition cancel"}},
      {"cancel again", [](OsrImeHandlerWin& h) { h.cancelComposition(); }, {}},
      {"compose again", compose, {}},
      {"disable completes",
       [](OsrImeHandlerWin& h) { h.disableIme(); },
       {"notify composition complete", "associate none"}},
      {"reset ends composing",
       [&](OsrImeHandlerWin& h) {
         h.enableIme();
         compose(h);
         h.resetComposition();
         h.cancelComposition();
       },
       {"associate default"}},
  };
  for (const Step& step : steps) {
    InputMethodStandIn::clearCalls();
    step.run(*handler_);
    EXPECT_EQ(InputMethodStandIn::calls(), step.calls) << step.name;
  }
}

TEST_F(OsrImeHandlerTest, TheSystemCaretGoesWithTheHandler) {
  useLayout("00000411");
  EXPECT_TRUE(InputMethodStandIn::hasCaret(window_));
  handler_->createImeWindow();  // only one
  handler_.reset();
  EXPECT_FALSE(InputMethodStandIn::hasCaret(window_));

  handler_ = std::make_unique<OsrImeHandlerWin>(window_);
  InputMethodStandIn::setCaretCreationFailing(true);
  useLayout("00000804");
  EXPECT_FALSE(InputMethodStandIn::hasCaret(window_));
  InputMethodStandIn::setCaretCreationFailing(false);
  InputMethodStandIn::clearCalls();
  handler_->destroyImeWindow();  // made none, destroys none
  EXPECT_TRUE(InputMethodStandIn::calls().empty());
}

}  // namespace
}  // namespace cefview
