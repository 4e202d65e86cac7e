#include "cef_view/utils/win/window_effects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fork_check.h"
#include "platform/win/src/dwm.h"
#include "platform/win/src/system_functions.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using platform::VirtualDesktop;

std::string describe(const platform::DwmCall& call) {
  char text[64];
  if (call.kind == platform::DwmCall::Kind::kExtendFrame) {
    std::snprintf(text, sizeof text, "extend %d %d %d %d", call.margins.cxLeftWidth,
                  call.margins.cxRightWidth, call.margins.cyTopHeight, call.margins.cyBottomHeight);
  } else if (call.kind == platform::DwmCall::Kind::kSetAttribute) {
    uint32_t value = 0;
    std::memcpy(&value, call.value.data(), std::min<size_t>(call.value.size(), 4));
    std::snprintf(text, sizeof text, "attribute %u = %u (%zu bytes)", call.attribute, value,
                  call.value.size());
  } else {
    ACCENT_POLICY accent;
    if (call.value.size() == sizeof accent) std::memcpy(&accent, call.value.data(), sizeof accent);
    std::snprintf(text, sizeof text, "accent %u/%u/%08X/%u (attribute %u, %zu bytes)", accent.AccentState,
                  accent.AccentFlags, accent.GradientColor, accent.AnimationId, call.attribute,
                  call.value.size());
  }
  return text;
}

std::vector<std::string> recorded() {
  std::vector<std::string> result;
  for (const platform::DwmCall& call : platform::dwmCalls()) result.push_back(describe(call));
  return result;
}

const std::string kExtend = "extend -1 -1 -1 -1";
const std::string kAcrylic = "accent 4/2/D6F5F3F3/0 (attribute 19, 16 bytes)";
const std::string kAccentOff = "accent 0/0/00000000/0 (attribute 19, 16 bytes)";
std::string attribute(unsigned id, unsigned value) {
  return "attribute " + std::to_string(id) + " = " + std::to_string(value) + " (4 bytes)";
}

class BackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::systemVersion();
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpszClassName = "Backdrop";
    RegisterClass(&cls);
    window_ = CreateWindowEx(0, "Backdrop", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr);
    platform::clearDwmCalls();
  }
  void TearDown() override {
    platform::setDwmFailing(false);
    platform::setSystemVersion(saved_);
    VirtualDesktop::reset();
  }
  static void setBuild(DWORD build) { platform::setSystemVersion({10, 0, build}); }

  platform::SystemVersion saved_;
  HWND window_ = nullptr;
};

TEST_F(BackdropTest, BackdropKindsByBuild) {
  struct Case {
    DWORD build;
    int kind;
    bool applied;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {22631, kBackdropAcrylic, true, {kExtend, attribute(38, 3)}},
      {22621, kBackdropMica, true, {kExtend, attribute(38, 2)}},
      {22621, kBackdropTabbed, true, {kExtend, attribute(38, 4)}},
      {22621, 7, true, {kExtend, attribute(38, 1)}},
      {22620, kBackdropMica, true, {kExtend, attribute(1029, 1)}},
      {22000, kBackdropTabbed, true, {kExtend, attribute(1029, 1)}},
      {22000, kBackdropAcrylic, true, {kExtend, kAcrylic}},
      {22000, 5, false, {kExtend}},
      {19045, kBackdropMica, false, {kExtend}},
      {19045, kBackdropAcrylic, true, {kExtend, kAcrylic}},
      {17134, kBackdropAcrylic, true, {kExtend, kAcrylic}},
      {17133, kBackdropAcrylic, false, {kExtend}},
      // Kind 0 clears and never extends the frame.
      {22621, kBackdropNone, true, {attribute(38, 1), kAccentOff}},
      {22000, kBackdropNone, true, {attribute(1029, 0), kAccentOff}},
      {19045, kBackdropNone, true, {kAccentOff}},
  };
  for (const Case& c : cases) {
    setBuild(c.build);
    EXPECT_EQ(GetWindowsBuildNumber(), c.build);
    platform::clearDwmCalls();
    EXPECT_EQ(ApplyWindowBackdrop(window_, c.kind), c.applied) << c.build << " kind " << c.kind;
    EXPECT_EQ(recorded(), c.calls) << c.build << " kind " << c.kind;
  }
}

TEST_F(BackdropTest, FailuresAndInvalidWindows) {
  setBuild(22621);
  platform::setDwmFailing(true);
  EXPECT_FALSE(ApplyWindowBackdrop(window_, kBackdropMica));
  EXPECT_EQ(recorded(), (std::vector<std::string>{kExtend}));  // stops after the frame
  EXPECT_FALSE(ClearWindowBackdrop(window_));
  EXPECT_FALSE(EnableAcrylicBlur(window_, kDarkAcrylicColor));
  platform::setDwmFailing(false);

  platform::clearDwmCalls();
  HWND dead = CreateWindowEx(0, "Backdrop", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
  DestroyWindow(dead);
  for (HWND w : {HWND{nullptr}, dead}) {
    EXPECT_FALSE(ApplyWindowBackdrop(w, kBackdropAcrylic));
    EXPECT_FALSE(ApplyWindowBackdrop(w, kBackdropNone));
    EXPECT_FALSE(ClearWindowBackdrop(w));
    EXPECT_FALSE(EnableAcrylicBlur(w, kLightAcrylicColor));
  }
  EXPECT_TRUE(recorded().empty());

  EXPECT_TRUE(EnableAcrylicBlur(window_, kDarkAcrylicColor));
  EXPECT_EQ(recorded(),
            (std::vector<std::string>{kExtend, "accent 4/2/FA2C2C2C/0 (attribute 19, 16 bytes)"}));
}

// Function addresses are kept once found, so the missing ones are tried in fresh processes.
TEST_F(BackdropTest, MissingVersionFunction) {
  if (testing::freshProcessCase() < 0) {
    EXPECT_EQ(testing::runInFreshProcess(), 0);
    return;
  }
  platform::setSystemFunctionAvailable("ntdll.dll", "RtlGetVersion", false);
  EXPECT_EQ(GetWindowsBuildNumber(), 0u);
  for (int kind : {kBackdropAcrylic, kBackdropMica, kBackdropTabbed}) {
    platform::clearDwmCalls();
    EXPECT_FALSE(ApplyWindowBackdrop(window_, kind));
    EXPECT_EQ(recorded(), std::vector<std::string>{kExtend});
  }
  platform::clearDwmCalls();
  EXPECT_TRUE(ApplyWindowBackdrop(window_, kBackdropNone));
  EXPECT_EQ(recorded(), std::vector<std::string>{kAccentOff});
  // A failed lookup is tried again.
  platform::setSystemFunctionAvailable("ntdll.dll", "RtlGetVersion", true);
  EXPECT_EQ(GetWindowsBuildNumber(), platform::systemVersion().build);
}

TEST_F(BackdropTest, MissingCompositionFunction) {
  if (testing::freshProcessCase() < 0) {
    EXPECT_EQ(testing::runInFreshProcess(), 0);
    return;
  }
  platform::setSystemFunctionAvailable("user32.dll", "SetWindowCompositionAttribute", false);
  setBuild(22621);
  EXPECT_FALSE(SetAcrylicAccent(window_, kDefaultAcrylicColor));
  EXPECT_TRUE(ClearWindowBackdrop(window_));  // the attribute step alone
  setBuild(19045);
  EXPECT_FALSE(ClearWindowBackdrop(window_));  // nothing to reset with
  EXPECT_FALSE(ApplyWindowBackdrop(window_, kBackdropAcrylic));
}

}  // namespace
}  // namespace cefview
