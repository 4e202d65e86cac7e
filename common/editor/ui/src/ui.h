#pragma once

#include <memory>
#include <string>

#include "ui/src/views/root_window.h"

namespace dataproc {
class DataProc;
class NodeTree;
}  // namespace dataproc
namespace interaction {
class Shell;
}  // namespace interaction
namespace logic {
class Logic;
}  // namespace logic

namespace ui {

// The UI layer of one engine: turns the document and logic layers into the drawable canvas. It
// owns the root window of its view tree, named by the canvas identifier, with the viewport, page
// and view-state sources the window follows. Built on the renderer main thread once per page
// context; the two flags choose listener groups of the views that are not built yet.
class UI {
 public:
  UI(const void* canvasName, const std::shared_ptr<interaction::Shell>& shell,
     const std::shared_ptr<logic::Logic>& logic, const std::shared_ptr<dataproc::DataProc>& dataProc,
     bool enableListeners, bool enableExtraListeners);
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  const std::string& canvasName() const { return canvasName_; }
  std::shared_ptr<interaction::Shell> shell() const { return shell_; }
  std::shared_ptr<dataproc::NodeTree> nodeTree() const { return nodeTree_; }
  std::shared_ptr<RootWindow> rootWindow() const { return rootWindow_; }
  std::shared_ptr<ViewportSource> viewport() const { return viewport_; }
  std::shared_ptr<PageHolder> pages() const { return pages_; }

  // After the GPU device and surface were made again: drops the image cache and redraws
  // everything on the next frame.
  void onDeviceRecreated();

 private:
  std::string canvasName_;
  std::shared_ptr<interaction::Shell> shell_;
  std::shared_ptr<dataproc::DataProc> dataProc_;
  std::shared_ptr<dataproc::NodeTree> nodeTree_;
  std::shared_ptr<ViewportSource> viewport_;
  std::shared_ptr<PageHolder> pages_;
  std::shared_ptr<PageKeyedMap> pageStates_;
  std::shared_ptr<RootWindow> rootWindow_;
};

}  // namespace ui
