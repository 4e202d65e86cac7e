#pragma once
// The process-wide table of canvas textures shared between the engine's GL context and the
// browser side. Each entry is an EGLImage of a BGRA texture that the engine made in its own
// context, known by a 64-bit handle (never 0, never reused) that travels in "Velquin_Render".
// A reader imports the image into a context of its own on the same EGL display.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tovra {

// One shared texture. Its keyed mutex (key 0 only, a plain lock between writer and reader) is a
// timed mutex; the writer leaves an EGL fence behind every release, which a reader waits on
// before it reads, so it sees the finished frame. The image and the last fence are destroyed with
// the record, after the last holder let go.
class SharedTextureRecord {
 public:
  SharedTextureRecord(uint64_t handle, EGLDisplay display, EGLImage image, int width, int height,
                      int32_t ownerPid);
  ~SharedTextureRecord();
  SharedTextureRecord(const SharedTextureRecord&) = delete;
  SharedTextureRecord& operator=(const SharedTextureRecord&) = delete;

  uint64_t handle() const { return handle_; }
  EGLDisplay display() const { return display_; }
  EGLImage image() const { return image_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int32_t ownerPid() const { return ownerPid_; }
  // The identifier of the browser whose page draws into the texture; 0 until the canvas names it.
  int ownerBrowserId() const;
  void setOwnerBrowserId(int id);

  // Takes the keyed mutex; false when it stayed taken for the whole time-out.
  bool acquire(std::chrono::milliseconds timeout);
  // Releases the keyed mutex. `fence` (may be EGL_NO_SYNC) replaces the previous one; a writer
  // passes the fence of its last flush, a reader passes none and the writer's fence stays.
  void release(EGLSync fence);
  // Waits, with the keyed mutex held, for the writer's last fence to signal; true when there is
  // none or it signalled within the time-out.
  bool waitForWriter(std::chrono::milliseconds timeout);

 private:
  const uint64_t handle_;
  const EGLDisplay display_;
  const EGLImage image_;
  const int width_;
  const int height_;
  const int32_t ownerPid_;
  std::timed_mutex keyed_;
  mutable std::mutex stateMutex_;
  EGLSync fence_ = EGL_NO_SYNC;
  int ownerBrowserId_ = 0;
};

class SharedTextureRegistry {
 public:
  static SharedTextureRegistry& instance();

  // Enters the image (owned by the record from now on) and returns its handle.
  std::shared_ptr<SharedTextureRecord> add(EGLDisplay display, EGLImage image, int width, int height);
  // The record of the handle, or null when it was never made or was removed.
  std::shared_ptr<SharedTextureRecord> lookup(uint64_t handle) const;
  // Forgets the handle; the record lives on while a reader holds it.
  void remove(uint64_t handle);
  size_t size() const;

 private:
  SharedTextureRegistry() = default;
  mutable std::mutex mutex_;
  uint64_t nextHandle_ = 1;
  std::map<uint64_t, std::shared_ptr<SharedTextureRecord>> records_;
};

}  // namespace tovra
