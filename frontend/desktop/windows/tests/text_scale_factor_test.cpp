#include "text_scale_factor.h"

#include <chrono>
#include <thread>

#include "platform/win/src/window_system.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

constexpr UINT kScaleMessage = WM_APP + 2;

class TextScaleTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    window_ = testing::resetDesktopWithWindow("TovraScaleTest", DefWindowProc, WS_POPUP, {0, 0, 100, 100});
  }
  void TearDown() override {
    platform::VirtualDesktop::reset();
    WindowsTest::TearDown();
  }
  // Takes the scale messages that arrive within `waitMs`, stopping at the first when `untilOne`.
  int takeMessages(int waitMs, bool untilOne) {
    int count = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessage(&msg, window_, kScaleMessage, kScaleMessage, PM_REMOVE)) ++count;
      if (untilOne && count > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count;
  }
  HWND window_ = nullptr;
};

TEST_F(TextScaleTest, FactorIsPercentClampedToOneToFive) {
  EXPECT_FLOAT_EQ(ReadTextScaleFactor(), 1.0f);  // no key
  auto key = platform::RegistryKey::open(kAccessibilityKeyPath, true);
  ASSERT_TRUE(key);
  EXPECT_FLOAT_EQ(ReadTextScaleFactor(), 1.0f);  // no value
  struct Case {
    uint32_t percent;
    float factor;
  } cases[] = {{150, 1.5f}, {80, 1.0f}, {600, 5.0f}, {100, 1.0f}, {225, 2.25f}, {0, 1.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(key->setDword(kTextScaleFactorValue, c.percent));
    EXPECT_FLOAT_EQ(ReadTextScaleFactor(), c.factor) << c.percent;
  }
  ASSERT_TRUE(key->setString(kTextScaleFactorValue, "150"));  // not a REG_DWORD
  EXPECT_FLOAT_EQ(ReadTextScaleFactor(), 1.0f);
}

TEST_F(TextScaleTest, WithoutTheKeyTheFactorIsReadOnceAndNothingIsWatched) {
  TextScaleMonitor monitor;
  EXPECT_FLOAT_EQ(monitor.start(window_, kScaleMessage), 1.0f);
  auto lines = logLines("TextScaleMonitor: failed to open Accessibility key");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, "WARNING");
  monitor.stop();
  monitor.stop();
}

TEST_F(TextScaleTest, EachChangePostsOneMessageAndStopEndsTheWaitAtOnce) {
  auto key = platform::RegistryKey::open(kAccessibilityKeyPath, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDword(kTextScaleFactorValue, 125));
  TextScaleMonitor monitor;
  EXPECT_FLOAT_EQ(monitor.start(window_, kScaleMessage), 1.25f);
  EXPECT_FLOAT_EQ(monitor.start(window_, kScaleMessage), 1.25f);  // watches once
  for (uint32_t percent : {150u, 175u, 200u}) {
    ASSERT_TRUE(key->setDword(kTextScaleFactorValue, percent));
    EXPECT_EQ(takeMessages(5000, true), 1) << percent;
    EXPECT_FLOAT_EQ(ReadTextScaleFactor(), percent / 100.0f);
  }
  EXPECT_EQ(takeMessages(100, false), 0);  // no stray messages
  // Other values of the key count as changes of the key, as the registry notification does.
  ASSERT_TRUE(key->deleteValue(kTextScaleFactorValue));
  EXPECT_EQ(takeMessages(5000, true), 1);
  EXPECT_FLOAT_EQ(ReadTextScaleFactor(), 1.0f);

  monitor.stop();  // wakes the waiting thread and joins it
  monitor.stop();
  ASSERT_TRUE(key->setDword(kTextScaleFactorValue, 300));
  EXPECT_EQ(takeMessages(200, false), 0);
}

}  // namespace
}  // namespace tovra
