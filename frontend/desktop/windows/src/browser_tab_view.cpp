#include "browser_tab_view.h"

#include "platform/win/src/window_system.h"
#include "view_controller.h"

namespace tovra {

BrowserTabView::BrowserTabView(HWND mainWindow, const TabViewConfig& config, bool deferCreate)
    : view_(std::make_shared<cefview::CefWebView>(config, deferCreate)) {
  if (mainWindow != nullptr) view_->setParentWindow(mainWindow);
}

BrowserTabView::~BrowserTabView() {
  view_->closeBrowser();
}

std::shared_ptr<TabView> BrowserTabView::create(ViewController* owner, const TabViewConfig& config,
                                                bool /*needStartupDialog*/, bool deferCreate) {
  return std::make_shared<BrowserTabView>(owner != nullptr ? owner->mainWindow() : nullptr, config,
                                          deferCreate);
}

void BrowserTabView::setVisible(bool visible) {
  if (HWND window = view_->windowHandle()) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
  view_->wasShown(visible);
}

void BrowserTabView::bringToTop() {
  if (HWND window = view_->windowHandle()) {
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

}  // namespace tovra
