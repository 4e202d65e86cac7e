#pragma once
// One instance of the document engine for the lifetime of a page's JavaScript context: its modules,
// the GPU device, the canvas texture shared with the browser side and the root window's hooks over
// it, and the two frame functions the editor canvas runs on the renderer main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/desktop/src/editor_wrapper/desktop_render_drain.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_proxy.h"

namespace dataproc {
class DataProc;
}  // namespace dataproc
namespace logic {
class Logic;
}  // namespace logic
namespace logging {
class Logger;
}  // namespace logging
namespace ui {
class UI;
}  // namespace ui
namespace vexa {
class ColorSpace;
class GLDevice;
}  // namespace vexa

namespace tovra {

class EditorWrapper {
 public:
  // Only selects the Windows platform of the engine; it is not the page's user agent.
  static constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) TovraDesktop/0.0.1";

  EditorWrapper(int width, int height);
  ~EditorWrapper();
  EditorWrapper(const EditorWrapper&) = delete;
  EditorWrapper& operator=(const EditorWrapper&) = delete;

  // One visible frame, in stages.
  void render() const;
  // Instead of render while the canvas is hidden: no drawing.
  void tickHidden() const;

  bool isReady() const { return sharedTexture_ != nullptr && device_ != nullptr; }
  void setRenderCallback(std::function<void(uint64_t)> callback) { renderCallback_ = std::move(callback); }
  void setColorSpaceCallback(std::function<void(const std::string&)> callback) {
    colorSpaceCallback_ = std::move(callback);
  }
  void setPurgeOnHide(bool purge) { purgeOnHide_.store(purge); }

  // Makes the surface at least this large; true when it was replaced. It never shrinks.
  bool growSurface(int width, int height);
  // True when the surface was replaced; on failure the previous texture and surface stay.
  bool createSharedSurface(int width, int height, std::shared_ptr<vexa::ColorSpace> colorSpace);
  void releaseSurface();
  // Through the root window's device-reset hook, during a frame.
  void recreateDevice(std::shared_ptr<vexa::ColorSpace> colorSpace);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::shared_ptr<ui::RootWindow>& rootWindow() const { return rootWindow_; }
  const std::shared_ptr<DesktopRenderHandoff>& handoff() const { return handoff_; }
  const std::shared_ptr<vexa::GLDevice>& device() const { return device_; }
  const std::unique_ptr<SharedTextureProxy>& sharedTexture() const { return sharedTexture_; }
  const std::shared_ptr<ui::UI>& ui() const { return ui_; }
  const std::shared_ptr<logic::Logic>& logic() const { return logic_; }

 private:
  std::shared_ptr<dataproc::DataProc> dataProc_;
  std::shared_ptr<logic::Logic> logic_;
  std::shared_ptr<ui::UI> ui_;
  std::shared_ptr<ui::RootWindow> rootWindow_;
  std::shared_ptr<DesktopRenderHandoff> handoff_;
  std::shared_ptr<vexa::GLDevice> device_;
  std::unique_ptr<SharedTextureProxy> sharedTexture_;
  std::function<void(uint64_t)> renderCallback_;
  std::shared_ptr<vexa::ColorSpace> colorSpace_;
  int width_ = 0;
  int height_ = 0;
  std::function<void(const std::string&)> colorSpaceCallback_;
  mutable std::atomic<bool> purgeOnHide_{false};
  std::shared_ptr<logging::Logger> logger_;
};

}  // namespace tovra
