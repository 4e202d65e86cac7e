#include "frontend/desktop/updater/src/win/update_alerts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win/src/dwm.h"
#include "platform/win/src/system_functions.h"

namespace tovra {
namespace {

using platform::PaintOp;

// Keeps an environment variable for the test and puts it back afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

HWND childWithClass(HWND parent, const std::string& className) {
  for (HWND child : childrenOf(parent)) {
    if (GetClassNameOf(child) == className) return child;
  }
  return nullptr;
}

RECT rectOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

RECT childRect(HWND child) {
  RECT rect = rectOf(child);
  RECT parent = rectOf(GetParent(child));
  return {rect.left - parent.left, rect.top - parent.top, rect.right - parent.left, rect.bottom - parent.top};
}

std::vector<PaintOp> opsOf(HWND window, PaintOp::Kind kind) {
  std::vector<PaintOp> out;
  for (const PaintOp& op : platform::paintOps()) {
    if (op.window == window && op.kind == kind) out.push_back(op);
  }
  return out;
}

int windowsOfClass(const char* className) {
  int count = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    count += GetClassNameOf(w) == className;
  return count;
}

POINT centreOf(HWND window) {
  RECT rect = rectOf(window);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class UpdateAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::VirtualDesktop::reset();
    platform::clearPaintOps();
    platform::clearDwmCalls();
    platform::setIconResource(kProductMarkIcon, true);
    WNDCLASS owner;
    owner.lpfnWndProc = ownerProc;
    owner.lpszClassName = "TestOwner";
    RegisterClass(&owner);
    owner_ = CreateWindowEx(0, "TestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600,
                            nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    fonts_ = platform::liveFontCount();
    icons_ = platform::liveIconCount();
  }
  void TearDown() override { platform::VirtualDesktop::reset(); }

  void click(HWND button) {
    POINT at = centreOf(button);
    platform::VirtualDesktop::injectMouse(WM_MOUSEMOVE, at);
    platform::VirtualDesktop::injectMouse(WM_LBUTTONDOWN, at);
    platform::VirtualDesktop::pumpMessages();
    platform::VirtualDesktop::injectMouse(WM_LBUTTONUP, at);
    platform::VirtualDesktop::pumpMessages();
  }
  // The colour of the last pill drawn on `button`.
  static uint32_t lastPillColor(HWND button) {
    auto fills = opsOf(button, PaintOp::Kind::kFillPath);
    return fills.empty() ? 0 : fills.back().color;
  }

  EnvVar lang_{"LANG", "en_US.UTF-8"};
  EnvVar lcAll_{"LC_ALL", nullptr};
  EnvVar lcMessages_{"LC_MESSAGES", nullptr};
  HWND owner_ = nullptr;
  size_t fonts_ = 0;
  size_t icons_ = 0;
};

TEST_F(UpdateAlertsTest, TextsFollowTheInterfaceLanguage) {
  struct Case {
    const char* lcAll;
    const char* lang;
    bool chinese;
  };
  const Case cases[] = {
      {nullptr, "zh_CN.UTF-8", true},  {nullptr, "zh_TW.UTF-8", true},  {nullptr, "zh_HK", true},
      {nullptr, "zh_SG.GB2312", true}, {nullptr, "en_US.UTF-8", false}, {nullptr, "de_DE.UTF-8", false},
      {nullptr, "C", false},           {"zh_CN.UTF-8", "en_US", true},  {"en_GB.UTF-8", "zh_CN", false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EnvVar all("LC_ALL", c.lcAll);
    EnvVar lang("LANG", c.lang);
    auto texts = updaterTexts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], c.chinese ? "软件更新" : "Software Update")
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(texts[9], c.chinese ? "好" : "OK");
  }
  EXPECT_EQ(formatUpdaterText("Tovra V%s is up to date", "2.32.10", 256), "Tovra V2.32.10 is up to date");
  EXPECT_EQ(formatUpdaterText("V%s!", std::string(600, '9'), 512).size(), 511u);
  EXPECT_EQ(formatUpdaterText("版本 %s", "一二三", 5), "版本 一");
}

TEST_F(UpdateAlertsTest, DownloadWindowLayoutProgressAndClosing) {
  auto alert = std::make_unique<UpdateReadyAlert>();
  alert->setProgress(30);  // harmless before it is shown
  alert->show(owner_);
  HWND window = alert->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetClassNameOf(window), kUpdateReadyAlertClass);
  EXPECT_EQ(GetWindowTextOf(window), "Software Update");
  EXPECT_EQ(rectOf(window), (RECT{260, 328, 740, 472})) << "480 x 144, centred over the owner";
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetActiveWindow(), window);
  HWND text = childWithClass(window, "STATIC");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(GetWindowTextOf(text), "Downloading update...");
  EXPECT_EQ(childRect(text), (RECT{88, 27, 456, 51}));
  HWND button = alert->button();
  EXPECT_EQ(GetWindowTextOf(button), "Download in background");
  EXPECT_EQ(GetWindowLongPtr(button, GWLP_ID), static_cast<LONG_PTR>(kDownloadButtonId));
  EXPECT_EQ(childRect(button), (RECT{368, 88, 456, 120}));
  EXPECT_EQ(alert->progressRect(), (RECT{88, 55, 456, 61}));
  EXPECT_EQ(platform::fontInfo(static_cast<HFONT>(nullptr)).face, "");

  // The caption colours went through dwmapi.
  std::vector<DWORD> attributes;
  for (const auto& call : platform::dwmCalls()) {
    if (call.window == window) attributes.push_back(call.attribute);
  }
  EXPECT_EQ(attributes, (std::vector<DWORD>{35, 36}));

  // The mark is drawn from icon 102 into (24, 20)-(72, 68).
  auto images = opsOf(window, PaintOp::Kind::kDrawImage);
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images.back().rect, (RECT{24, 20, 72, 68}));
  EXPECT_TRUE(images.back().highQuality);

  struct Case {
    int percent;
    int stored;
    std::optional<int> greenRight;
  };
  const Case cases[] = {{40, 40, 88 + 368 * 40 / 100}, {250, 100, 456}, {-3, 0, std::nullopt}, {1, 1, 91}};
  for (const Case& c : cases) {
    platform::clearPaintOps();
    alert->setProgress(c.percent);
    EXPECT_EQ(alert->progress(), c.stored);
    auto fills = opsOf(window, PaintOp::Kind::kFillPath);
    ASSERT_EQ(fills.size(), c.greenRight ? 2u : 1u) << c.percent;
    EXPECT_EQ(fills[0].rect, (RECT{88, 55, 456, 61}));
    EXPECT_EQ(fills[0].color, 0xFFEBEBEBu);
    if (c.greenRight) {
      EXPECT_EQ(fills[1].rect, (RECT{88, 55, *c.greenRight, 61}));
      EXPECT_EQ(fills[1].color, 0xFF14CC52u);
    }
  }

  // The user cannot close it: Close is greyed, Alt+F4 and the menu item do nothing.
  EXPECT_EQ(GetMenuState(GetSystemMenu(window, FALSE), static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND), MF_GRAYED);
  SendMessage(window, WM_CLOSE, 0, 0);
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(window));
  // Showing it again brings it to the front and creates nothing.
  SetFocus(owner_);
  alert->show(owner_);
  EXPECT_EQ(alert->window(), window);
  EXPECT_EQ(windowsOfClass(kUpdateReadyAlertClass), 1);
  EXPECT_EQ(GetActiveWindow(), window);
  // "Download in background" minimises it.
  EXPECT_FALSE(IsIconic(window));
  click(button);
  EXPECT_TRUE(IsIconic(window));
  EXPECT_TRUE(IsWindow(window));

  alert->close();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(alert->window(), nullptr);
  alert->setProgress(50);
  alert.reset();
  EXPECT_EQ(platform::liveFontCount(), fonts_);
  EXPECT_EQ(platform::liveIconCount(), icons_);
}

class RecordingDelegate : public UpdateAlertDelegate {
 public:
  void onRestartToUpdate() override {
    ++calls;
    ownerEnabledAtCall = IsWindowEnabled(owner);
    owned.reset();  // as the updater does: the window goes with the object
  }
  HWND owner = nullptr;
  int calls = 0;
  bool ownerEnabledAtCall = false;
  std::unique_ptr<ForcedUpdateAlert> owned;
};

TEST_F(UpdateAlertsTest, CriticalWindowBlocksItsOwnerUntilRestart) {
  RecordingDelegate delegate;
  delegate.owner = owner_;
  delegate.owned = std::make_unique<ForcedUpdateAlert>("2.33.0", &delegate);
  ForcedUpdateAlert* alert = delegate.owned.get();
  alert->show(owner_);
  HWND window = alert->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetClassNameOf(window), kForcedUpdateAlertClass);
  EXPECT_EQ(GetWindowLongPtr(window, GWL_STYLE) & (WS_SYSMENU | WS_CAPTION),
            static_cast<LONG_PTR>(WS_CAPTION));
  EXPECT_FALSE(IsWindowEnabled(owner_));
  EXPECT_EQ(GetWindowTextOf(alert->text()),
            "Tovra has released a critical update V2.33.0. Please upgrade to continue.");
  // The text wraps to 368 pixels in a 14-pixel font: two lines of 18, centred beside the mark.
  EXPECT_EQ(childRect(alert->text()), (RECT{88, 26, 456, 62}));
  EXPECT_EQ(rectOf(window).right - rectOf(window).left, 480);
  EXPECT_EQ(rectOf(window).bottom - rectOf(window).top, 144);

  SendMessage(window, WM_CLOSE, 0, 0);
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(window));

  // Hover, press and leave change the pill's colour.
  HWND button = alert->button();
  EXPECT_EQ(GetWindowTextOf(button), "Restart to Update");
  EXPECT_EQ(childRect(button), (RECT{368, 88, 456, 120}));
  EXPECT_EQ(lastPillColor(button), 0xFF1A1A1Au);
  POINT at = centreOf(button);
  platform::VirtualDesktop::injectMouse(WM_MOUSEMOVE, at);
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(lastPillColor(button), 0xFF333333u);
  EXPECT_NE(GetProp(button, kButtonTrackProp), nullptr);
  platform::VirtualDesktop::injectMouse(WM_LBUTTONDOWN, at);
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(lastPillColor(button), 0xFF000000u);
  // Moving off while held: released outside, so no click; the leave notice restores the colour.
  platform::VirtualDesktop::injectMouse(WM_MOUSEMOVE, POINT{5, 5});
  platform::VirtualDesktop::injectMouse(WM_LBUTTONUP, POINT{5, 5});
  platform::VirtualDesktop::pumpMessages();
  platform::deliverMouseLeave();
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(lastPillColor(button), 0xFF1A1A1Au);
  EXPECT_EQ(GetProp(button, kButtonTrackProp), nullptr);
  EXPECT_EQ(delegate.calls, 0);
  EXPECT_TRUE(IsWindow(window));

  click(button);
  EXPECT_EQ(delegate.calls, 1);
  EXPECT_TRUE(delegate.ownerEnabledAtCall);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(platform::liveFontCount(), fonts_);
}

TEST_F(UpdateAlertsTest, CriticalWindowCloseAndDestructorReenableTheOwner) {
  for (bool viaClose : {true, false}) {
    auto alert = std::make_unique<ForcedUpdateAlert>(std::string(300, '9'), nullptr);
    alert->show(owner_);
    HWND window = alert->window();
    EXPECT_EQ(rectOf(window).bottom - rectOf(window).top, 144) << "keeps its size whatever the text";
    EXPECT_FALSE(IsWindowEnabled(owner_));
    if (viaClose) {
      alert->close();
      EXPECT_EQ(GetActiveWindow(), owner_);
    }
    alert.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

TEST_F(UpdateAlertsTest, InformationWindowFitsItsTextAndFreesItself) {
  struct Case {
    std::string message;
    int clientHeight;
    int buttonTop;
  };
  const Case cases[] = {
      {"Tovra V2.32.10 is up to date", 144, 88},
      // Six wrapped lines of 18 pixels: row 108, client 24 + 32 + 108 + 40.
      {std::string(6 * 52, 'x'), 204, 148},
  };
  for (const Case& c : cases) {
    auto* alert = new UpdateInfoAlert(c.message, "Got it");
    alert->show(owner_);
    HWND window = alert->window();
    ASSERT_NE(window, nullptr);
    RECT rect = rectOf(window);
    EXPECT_EQ(rect.bottom - rect.top, c.clientHeight);
    EXPECT_EQ(rect.right - rect.left, 480);
    EXPECT_EQ((rect.top + rect.bottom) / 2, 100 + 600 / 2) << "the centre stays over the owner";
    HWND button = childWithClass(window, "BUTTON");
    EXPECT_EQ(childRect(button), (RECT{368, c.buttonTop, 456, c.buttonTop + 32}));
    EXPECT_EQ(GetWindowTextOf(button), "Got it");
    click(button);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(platform::liveFontCount(), fonts_);
    EXPECT_EQ(platform::liveIconCount(), icons_);
  }
  // The close box closes it too.
  auto* alert = new UpdateInfoAlert("Update Error!", "OK");
  alert->show(owner_);
  HWND window = alert->window();
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(platform::liveFontCount(), fonts_);
}

TEST_F(UpdateAlertsTest, MissingIconAndDwmLeaveDefaults) {
  platform::setIconResource(kProductMarkIcon, false);
  platform::setModuleAvailable("dwmapi.dll", false);
  UpdateReadyAlert alert;
  alert.show(nullptr);
  HWND window = alert.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(opsOf(window, PaintOp::Kind::kDrawImage).empty());
  EXPECT_TRUE(platform::dwmCalls().empty());
  // Without an owner it is placed on the primary work area.
  EXPECT_EQ(rectOf(window), (RECT{720, 448, 1200, 592}));
  platform::setModuleAvailable("dwmapi.dll", true);
}

}  // namespace
}  // namespace tovra
