#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/image_info.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

class Canvas;
class ColorSpace;
class Context;
class Image;
class RenderContext;
class RenderTargetProxy;
class RenderTargetSource;
class SurfaceReadback;

// A GPU drawing target of one context: it owns the render context that draws into its render
// target and the canvas over it, keeps a snapshot image of its content, and copies the target on
// the next draw while someone still holds that snapshot, so snapshots never change. Used with the
// device of its context locked.
class Surface {
 public:
  // RGBA8888, or Alpha8 when alphaOnly.
  static std::shared_ptr<Surface> MakeFrom(Context* context, int width, int height, bool alphaOnly = false,
                                           int sampleCount = 1, bool mipmapped = false,
                                           uint32_t renderFlags = 0,
                                           std::shared_ptr<ColorSpace> colorSpace = nullptr);
  // Null without a context, for a colour type the GPU cannot draw into, or when no render target
  // of the size can be made. The new target starts transparent black.
  static std::shared_ptr<Surface> Make(Context* context, int width, int height, ColorType colorType,
                                       int sampleCount = 1, bool mipmapped = false, uint32_t renderFlags = 0,
                                       std::shared_ptr<ColorSpace> colorSpace = nullptr);
  // Draws into a texture made outside the library (not cleared). Null when the GPU cannot render
  // into it.
  static std::shared_ptr<Surface> MakeFromBackend(Context* context, const BackendTexture& backendTexture,
                                                  ImageOrigin origin, int sampleCount = 1,
                                                  uint32_t renderFlags = 0,
                                                  std::shared_ptr<ColorSpace> colorSpace = nullptr);
  // Draws into the render target the context keeps for the source (made by the source on first
  // use, cleared then), in the source's colour space; the surface keeps the source alive. Its
  // snapshots are copies, since the source owns the target. Null without a context, a source or
  // a render target.
  static std::shared_ptr<Surface> MakeFromSource(Context* context, std::shared_ptr<RenderTargetSource> source,
                                                 uint32_t renderFlags = 0);
  // Draws into an existing render target of the context; clearAll clears it first.
  static std::shared_ptr<Surface> MakeFromRenderTarget(std::shared_ptr<RenderTargetProxy> renderTarget,
                                                       uint32_t renderFlags, bool clearAll,
                                                       std::shared_ptr<ColorSpace> colorSpace = nullptr);

  virtual ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint32_t uniqueID() const { return uniqueID_; }
  Context* getContext() const;
  uint32_t renderFlags() const;
  int width() const;
  int height() const;
  // 0 top-left, 1 bottom-left.
  int origin() const;
  const std::shared_ptr<ColorSpace>& colorSpace() const;
  RenderContext* renderContext() const { return renderContext_.get(); }
  // Made on the first call and kept for the surface's lifetime.
  Canvas* getCanvas();

  // The current content as an image; the same image until the next draw.
  std::shared_ptr<Image> makeImageSnapshot();
  // Called before every change of the content. False only when a needed copy of the target failed.
  bool aboutToDraw(bool discardContent = false);
  // Copies the target's pixels at (srcX, srcY) into dstPixels laid out as dstInfo, converting
  // them; false when nothing overlaps or the read fails.
  bool readPixels(const ImageInfo& dstInfo, void* dstPixels, int srcX = 0, int srcY = 0);
  // Records a transfer of rect (inside the target, non-empty) back to the CPU; null otherwise.
  std::shared_ptr<SurfaceReadback> asyncReadPixels(const Rect& rect);

 private:
  Surface(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags, bool clearAll,
          std::shared_ptr<ColorSpace> colorSpace, std::shared_ptr<RenderTargetSource> source = nullptr);

  // The render target to read or snapshot: for a surface over a source, the one the context keeps
  // for it (the render context switches to it when it changed); null when the two disagree.
  std::shared_ptr<RenderTargetProxy> reconciledRenderTarget();

  // Destroyed in reverse: the canvas, the render context, the source, then the snapshot.
  uint32_t uniqueID_ = 0;
  std::shared_ptr<Image> cachedImage_;
  std::shared_ptr<RenderTargetSource> source_;
  std::unique_ptr<RenderContext> renderContext_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace vexa
