#include "ui/src/ui.h"

#include "dataproc/src/data_proc.h"
#include "ui/src/cache/image_cache.h"

namespace ui {
namespace {

// The root window is the first view of the canvas.
constexpr int64_t kRootWindowId = 1;

}  // namespace

UI::UI(const void* canvasName, const std::shared_ptr<interaction::Shell>& shell,
       const std::shared_ptr<logic::Logic>&, const std::shared_ptr<dataproc::DataProc>& dataProc, bool, bool)
    : canvasName_(canvasName ? static_cast<const char*>(canvasName) : ""),
      shell_(shell),
      dataProc_(dataProc),
      nodeTree_(dataProc ? dataProc->tree() : nullptr),
      viewport_(std::make_shared<ViewportSource>()),
      pages_(std::make_shared<PageHolder>()),
      pageStates_(std::make_shared<PageKeyedMap>()),
      rootWindow_(std::make_shared<RootWindow>(kRootWindowId, viewport_, pages_, pageStates_)) {}

void UI::onDeviceRecreated() {
  if (auto cache = ImageCache::instance()) cache->clear();
  rootWindow_->requestFullRedraw();
}

}  // namespace ui
