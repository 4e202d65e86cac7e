#include <gtest/gtest.h>

#include "tovra_web_view.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

TEST(TovraTabViewTest, ViewWindowLivesUnderTheMainWindow) {
  test::ScopedAppData appData;
  HWND main = testing::resetDesktopWithWindow("TovraTabViewMain", DefWindowProc, WS_POPUP | WS_VISIBLE,
                                              RECT{0, 0, 800, 600});
  TabViewConfig config;
  config.url = "velquin://localhost/file/3";
  config.windowless = true;
  config.y = 40;
  config.width = 800;
  config.height = 560;
  TovraTabView view(std::make_shared<TovraWebView>(config, main, nullptr, /*needStartupDialog=*/false,
                                                   /*deferCreate=*/true));
  HWND child = view.webView()->windowHandle();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), main);
  view.setVisible(false);
  EXPECT_FALSE(IsWindowVisible(child));
  view.setVisible(true);
  EXPECT_TRUE(IsWindowVisible(child));
  view.resize(0, 30, 700, 500);
  RECT rect;
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect.right - rect.left, 700);
  EXPECT_EQ(rect.bottom - rect.top, 500);
  EXPECT_EQ(view.currentUrl(), config.url);
  EXPECT_EQ(view.webView()->browser(), nullptr);  // deferred: no browser before activation
}

}  // namespace
}  // namespace tovra
