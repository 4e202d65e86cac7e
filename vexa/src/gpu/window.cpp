#include "vexa/src/gpu/window.h"

namespace vexa {

std::shared_ptr<Device> Window::getDevice() {
  std::lock_guard<std::mutex> lock(locker_);
  return device_;
}

void Window::setDevice(std::shared_ptr<Device> device) {
  std::lock_guard<std::mutex> lock(locker_);
  device_ = std::move(device);
}

}  // namespace vexa
