#include "render/src/window.h"

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/device.h"

namespace render {
namespace {

class SpinGuard {
 public:
  explicit SpinGuard(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinGuard() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& flag_;
};

}  // namespace

Window::~Window() = default;

void Window::setDevice(std::shared_ptr<vexa::Device> device) {
  SpinGuard guard(spin_);
  device_ = std::move(device);
}

std::shared_ptr<vexa::Device> Window::device() const {
  SpinGuard guard(spin_);
  return device_;
}

void Window::setSurface(std::shared_ptr<vexa::Surface> surface) {
  SpinGuard guard(spin_);
  surface_ = std::move(surface);
}

std::shared_ptr<vexa::Surface> Window::surface() const {
  SpinGuard guard(spin_);
  return surface_;
}

void Window::requestColorSpace(std::shared_ptr<vexa::ColorSpace> colorSpace) {
  std::lock_guard lock(stateMutex_);
  requestedColorSpace_ = std::move(colorSpace);
  colorSpacePending_ = true;
}

std::optional<std::string> Window::presentedPageId() const {
  std::lock_guard lock(stateMutex_);
  if (!presented_ || presentedPageId_.empty()) return std::nullopt;
  return presentedPageId_;
}

bool Window::takePresented() {
  std::lock_guard lock(stateMutex_);
  const bool was = presented_;
  presented_ = false;
  return was;
}

bool Window::drawFrame() {
  std::shared_ptr<vexa::ColorSpace> reset;
  bool resetPending = false;
  {
    std::lock_guard lock(stateMutex_);
    if (colorSpacePending_) {
      reset = std::move(requestedColorSpace_);
      resetPending = true;
      colorSpacePending_ = false;
    }
  }
  if (resetPending && deviceResetHook) deviceResetHook(std::move(reset));

  std::shared_ptr<vexa::Device> device = this->device();
  std::shared_ptr<vexa::Surface> surface = this->surface();
  if (!device || !surface) return false;
  if (!device->lockContext()) return false;
  if (beginDrawHook && !beginDrawHook()) {
    device->unlock();
    return false;
  }
  const bool full = fullRedraw_.exchange(false, std::memory_order_acq_rel);
  std::optional<std::string> page = onDraw(surface.get(), full);
  if (endDrawHook) endDrawHook();
  device->unlock();
  if (page) {
    {
      std::lock_guard lock(stateMutex_);
      presented_ = true;
      presentedPageId_ = *page;
    }
    if (presentedHook) presentedHook();
  }
  return page.has_value();
}

}  // namespace render
