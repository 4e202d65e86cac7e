#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexa {
class ColorSpace;
class Device;
class Surface;
}  // namespace vexa

namespace render {

// The drawing window of the canvas: the device and surface it draws into, the hooks through which
// its owner brackets every frame, and the presented state of the last frame. The device is guarded
// by a spin lock; everything a frame does runs with the device's context locked.
class Window {
 public:
  virtual ~Window();

  void setDevice(std::shared_ptr<vexa::Device> device);
  std::shared_ptr<vexa::Device> device() const;
  void setSurface(std::shared_ptr<vexa::Surface> surface);
  std::shared_ptr<vexa::Surface> surface() const;

  void requestFullRedraw() { fullRedraw_.store(true, std::memory_order_release); }
  bool needsFullRedraw() const { return fullRedraw_.load(std::memory_order_acquire); }

  // Asks for another colour space: the next frame first calls deviceResetHook with it.
  void requestColorSpace(std::shared_ptr<vexa::ColorSpace> colorSpace);

  // The id of the page that the last draw presented, when it presented one with an id.
  std::optional<std::string> presentedPageId() const;
  // The presented flag, cleared.
  bool takePresented();

  // One frame: the pending colour-space reset, then with the device's context locked
  // beginDrawHook (false ends the frame), the draw, endDrawHook; after unlocking, presentedHook
  // when a frame was presented. False when nothing was drawn.
  bool drawFrame();

  void setDeviceResetHook(std::function<void(std::shared_ptr<vexa::ColorSpace>)> hook) {
    deviceResetHook = std::move(hook);
  }

  std::function<bool()> beginDrawHook;
  std::function<void()> endDrawHook;
  std::function<void()> presentedHook;
  std::function<void(std::shared_ptr<vexa::ColorSpace>)> deviceResetHook;

 protected:
  // Draws the frame into the surface with the device's context current; returns the id of the
  // page it presented (empty text for a frame without a page), or nothing when it presented none.
  virtual std::optional<std::string> onDraw(vexa::Surface* surface, bool fullRedraw) = 0;

 private:
  mutable std::atomic_flag spin_ = ATOMIC_FLAG_INIT;
  std::shared_ptr<vexa::Device> device_;
  std::shared_ptr<vexa::Surface> surface_;
  std::atomic<bool> fullRedraw_{false};
  mutable std::mutex stateMutex_;
  std::shared_ptr<vexa::ColorSpace> requestedColorSpace_;
  bool colorSpacePending_ = false;
  bool presented_ = false;
  std::string presentedPageId_;
};

}  // namespace render
