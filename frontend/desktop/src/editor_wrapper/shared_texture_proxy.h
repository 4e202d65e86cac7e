#pragma once
// The renderer's side of the canvas texture shared with the browser side: a BGRA texture made in
// the engine's GL context, exported as an EGLImage under a handle of the shared-texture registry,
// and the GPU surface that draws into it. Every operation runs on the thread that has the engine's
// device locked (its context current).

#include <cstdint>
#include <memory>

#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"

namespace vexa {
class ColorSpace;
class Context;
class Surface;
}  // namespace vexa

namespace tovra {

class SharedTextureProxy {
 public:
  // The size a proxy gets when none is asked for: there is no monitor work area to measure here.
  static constexpr int kDefaultWidth = 1920;
  static constexpr int kDefaultHeight = 1080;
  static constexpr int kKeyedMutexTimeoutMs = 5000;

  // Always returns a proxy; a failed creation leaves it invalid after logging.
  static std::unique_ptr<SharedTextureProxy> create(int width, int height);
  static std::unique_ptr<SharedTextureProxy> create() { return create(kDefaultWidth, kDefaultHeight); }

  ~SharedTextureProxy();
  SharedTextureProxy(const SharedTextureProxy&) = delete;
  SharedTextureProxy& operator=(const SharedTextureProxy&) = delete;

  bool isValid() const { return texture_ != 0 && record_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t glTextureName() const { return texture_; }
  // The registry handle; 0 when invalid.
  uint64_t sharedHandle() const { return record_ ? record_->handle() : 0; }
  const std::shared_ptr<SharedTextureRecord>& record() const { return record_; }

  // A surface drawing into the texture for the locked context, or null.
  std::shared_ptr<vexa::Surface> makeSurface(vexa::Context* context,
                                             std::shared_ptr<vexa::ColorSpace> colorSpace) const;

  // Keyed mutex, key 0, 5000 ms; true when held or when there is no texture to guard.
  bool acquireSync();
  // Flushes GL, leaves a fence for the reader and releases the keyed mutex.
  bool releaseSync();

 private:
  SharedTextureProxy() = default;

  int width_ = 0;
  int height_ = 0;
  uint32_t texture_ = 0;
  bool held_ = false;
  std::shared_ptr<SharedTextureRecord> record_;
};

}  // namespace tovra
