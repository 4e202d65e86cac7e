#include "canvas_targets.h"

#include <mutex>

namespace tovra {

namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<CanvasHandleRegistry>& registrySlot() {
  static std::shared_ptr<CanvasHandleRegistry> registry;
  return registry;
}

}  // namespace

void setCanvasHandleRegistry(std::shared_ptr<CanvasHandleRegistry> registry) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registrySlot() = std::move(registry);
}

bool isCanvasHandleOfBrowser(int32_t browserId, uint64_t handle, int32_t pid) {
  std::shared_ptr<CanvasHandleRegistry> registry;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry = registrySlot();
  }
  return registry && registry->isRendererHandle(browserId, handle, pid);
}

}  // namespace tovra
