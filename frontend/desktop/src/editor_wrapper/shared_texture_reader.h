#pragma once
// The reading side of a shared canvas texture: imports the registry's EGLImage into a GL context
// of its own (on the image's display, not shared with the engine's), takes the keyed mutex, waits
// for the writer's fence and reads the pixels back. Used on one thread at a time.

#include <EGL/egl.h>

#include <cstdint>
#include <vector>

namespace tovra {

class SharedTextureReader {
 public:
  SharedTextureReader() = default;
  ~SharedTextureReader();
  SharedTextureReader(const SharedTextureReader&) = delete;
  SharedTextureReader& operator=(const SharedTextureReader&) = delete;

  // Reads the texture of `handle` as RGBA rows (premultiplied, as drawn), top row first. False for an unknown
  // handle, a keyed mutex that stays taken for 5000 ms, or a failing import; the caller's context
  // is current again afterwards.
  bool read(uint64_t handle, std::vector<uint8_t>* rgba, int* width, int* height);

 private:
  bool ensureContext(EGLDisplay display);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace tovra
