#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"

#include <unistd.h>

namespace tovra {

SharedTextureRecord::SharedTextureRecord(uint64_t handle, EGLDisplay display, EGLImage image, int width,
                                         int height, int32_t ownerPid)
    : handle_(handle),
      display_(display),
      image_(image),
      width_(width),
      height_(height),
      ownerPid_(ownerPid) {}

SharedTextureRecord::~SharedTextureRecord() {
  if (fence_ != EGL_NO_SYNC) eglDestroySync(display_, fence_);
  if (image_ != EGL_NO_IMAGE) eglDestroyImage(display_, image_);
}

int SharedTextureRecord::ownerBrowserId() const {
  std::lock_guard lock(stateMutex_);
  return ownerBrowserId_;
}

void SharedTextureRecord::setOwnerBrowserId(int id) {
  std::lock_guard lock(stateMutex_);
  ownerBrowserId_ = id;
}

bool SharedTextureRecord::acquire(std::chrono::milliseconds timeout) {
  return keyed_.try_lock_for(timeout);
}

void SharedTextureRecord::release(EGLSync fence) {
  if (fence != EGL_NO_SYNC) {
    EGLSync previous = EGL_NO_SYNC;
    {
      std::lock_guard lock(stateMutex_);
      previous = fence_;
      fence_ = fence;
    }
    if (previous != EGL_NO_SYNC) eglDestroySync(display_, previous);
  }
  keyed_.unlock();
}

bool SharedTextureRecord::waitForWriter(std::chrono::milliseconds timeout) {
  EGLSync fence = EGL_NO_SYNC;
  {
    std::lock_guard lock(stateMutex_);
    fence = fence_;
  }
  // The fence cannot be replaced while the caller holds the keyed mutex.
  if (fence == EGL_NO_SYNC) return true;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  return eglClientWaitSync(display_, fence, EGL_SYNC_FLUSH_COMMANDS_BIT, static_cast<EGLTime>(nanos)) ==
         EGL_CONDITION_SATISFIED;
}

SharedTextureRegistry& SharedTextureRegistry::instance() {
  static SharedTextureRegistry* registry = new SharedTextureRegistry();  // readers may outlive statics
  return *registry;
}

std::shared_ptr<SharedTextureRecord> SharedTextureRegistry::add(EGLDisplay display, EGLImage image, int width,
                                                                int height) {
  std::lock_guard lock(mutex_);
  const uint64_t handle = nextHandle_++;
  auto record = std::make_shared<SharedTextureRecord>(handle, display, image, width, height,
                                                      static_cast<int32_t>(getpid()));
  records_[handle] = record;
  return record;
}

std::shared_ptr<SharedTextureRecord> SharedTextureRegistry::lookup(uint64_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(handle);
  return it == records_.end() ? nullptr : it->second;
}

void SharedTextureRegistry::remove(uint64_t handle) {
  std::shared_ptr<SharedTextureRecord> record;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto it = records_.find(handle);
  if (it == records_.end()) return;
  record = std::move(it->second);
  records_.erase(it);
}

size_t SharedTextureRegistry::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace tovra
