#include "tab_view.h"

#include <utility>

namespace tovra {
namespace {

TabViewFactory& factoryHolder() {
  static TabViewFactory* factory = new TabViewFactory();  // lives to the end of the process
  return *factory;
}

OpenBrowserCounter& counterHolder() {
  static OpenBrowserCounter* counter = new OpenBrowserCounter();  // lives to the end of the process
  return *counter;
}

}  // namespace

void setTabViewFactory(TabViewFactory factory) {
  factoryHolder() = std::move(factory);
}

std::shared_ptr<TabView> makeTabView(ViewController* owner, const TabViewConfig& config,
                                     bool needStartupDialog, bool deferCreate) {
  if (factoryHolder()) return factoryHolder()(owner, config, needStartupDialog, deferCreate);
  return std::make_shared<RecordingTabView>(config, needStartupDialog, deferCreate);
}

void setOpenBrowserCounter(OpenBrowserCounter counter) {
  counterHolder() = std::move(counter);
}

int openBrowserCount() {
  return counterHolder() ? counterHolder()() : 0;
}

RecordingTabView::RecordingTabView(const TabViewConfig& config, bool needStartupDialog, bool deferCreate)
    : config_(config),
      needStartupDialog_(needStartupDialog),
      deferCreate_(deferCreate),
      url_(config.url),
      active_(!deferCreate),
      bounds_{config.x, config.y, config.x + config.width, config.y + config.height} {}

void RecordingTabView::activate() {
  if (!active_) ++activations_;
  active_ = true;
}

void RecordingTabView::resize(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  bounds_ = RECT{x, y, x + width, y + height};
  ++resizes_;
}

}  // namespace tovra
