#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/image_info.h"

namespace vexa {

// The pixels of one image behind an exclusive lock. lockPixels holds the lock until the matching
// unlockPixels, which may run on another thread (the lock is a binary semaphore, not a mutex
// owned by a thread), so another thread that locks the same buffer waits. Re-locking on the
// thread that holds the lock deadlocks.
class PixelBuffer : public ImageBuffer {
 public:
  // A raster buffer: Alpha8 when alpha-only, else RGBA8888, premultiplied, tightly packed. On
  // this platform no hardware buffer can be allocated, so tryHardware always falls through to
  // heap memory. Null for an empty size or a failed allocation.
  static std::shared_ptr<PixelBuffer> Make(int width, int height, bool alphaOnly = false,
                                           bool tryHardware = true,
                                           std::shared_ptr<ColorSpace> colorSpace = nullptr);

  int width() const override { return info_.width(); }
  int height() const override { return info_.height(); }
  bool isAlphaOnly() const override { return info_.colorType() == ColorType::Alpha8; }
  std::shared_ptr<ColorSpace> colorSpace() const override { return info_.colorSpace(); }
  bool isPixelBuffer() const override { return true; }
  // Uploads the pixels into a new texture of the context; null without a context.
  std::shared_ptr<TextureView> onMakeTexture(Context* context, bool mipmapped) const override;

  const ImageInfo& info() const { return info_; }

  // The pixel address with the lock held, or null (lock released) when the kind cannot lock.
  void* lockPixels();
  void unlockPixels();

  virtual bool isHardwareBacked() const = 0;

 protected:
  explicit PixelBuffer(const ImageInfo& info) : info_(info) {}

  virtual void* onLockPixels() const = 0;
  virtual void onUnlockPixels() const = 0;

 private:
  void acquire() const;
  void release() const;

  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  mutable bool locked_ = false;
  ImageInfo info_;
};

// The holder through which a bitmap owns its pixel buffer; copies of a bitmap share one.
class PixelRef {
 public:
  static std::shared_ptr<PixelRef> Make(int width, int height, bool alphaOnly = false,
                                        bool tryHardware = true,
                                        std::shared_ptr<ColorSpace> colorSpace = nullptr);
  // Null for a null buffer.
  static std::shared_ptr<PixelRef> Wrap(std::shared_ptr<PixelBuffer> buffer);

  explicit PixelRef(std::shared_ptr<PixelBuffer> buffer) : pixelBuffer_(std::move(buffer)) {}

  const std::shared_ptr<PixelBuffer>& pixelBuffer() const { return pixelBuffer_; }
  const ImageInfo& info() const { return pixelBuffer_->info(); }

  // Locks the current buffer, first replacing it by a private copy when anyone else holds it;
  // the returned buffer stays locked. Null when locking or copying fails (the old buffer is then
  // left unlocked).
  void* lockWritablePixels();
  // Unlocks the current buffer.
  void unlockPixels();

 private:
  std::shared_ptr<PixelBuffer> pixelBuffer_;
};

// A scoped lock of a pixel ref's buffer: the last holder unlocks it. Holds the pixel ref (and the
// buffer it locked) alive.
class PixelLock {
 public:
  PixelLock(std::shared_ptr<PixelRef> pixelRef, std::shared_ptr<PixelBuffer> lockedBuffer)
      : pixelRef_(std::move(pixelRef)), lockedBuffer_(std::move(lockedBuffer)) {}
  ~PixelLock();

  PixelLock(const PixelLock&) = delete;
  PixelLock& operator=(const PixelLock&) = delete;

  const std::shared_ptr<PixelBuffer>& pixelBuffer() const { return lockedBuffer_; }

 private:
  std::shared_ptr<PixelRef> pixelRef_;
  std::shared_ptr<PixelBuffer> lockedBuffer_;
};

// Locks the pixel ref's current buffer for reading without copying it. Stores the address (null
// on failure) and returns the lock, or null for a null pixel ref or a failed lock.
std::shared_ptr<PixelLock> LockPixelBuffer(std::shared_ptr<PixelRef> pixelRef, void** pixels);
// The same through the pixel ref's copy-on-write lock.
std::shared_ptr<PixelLock> LockPixelRef(std::shared_ptr<PixelRef> pixelRef, void** pixels);

}  // namespace vexa
