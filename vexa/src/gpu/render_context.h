#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/draw_context.h"

namespace vexa {

class ColorSpace;
class RenderTargetProxy;
class Surface;

// Draws into one GPU render target. Every draw first lets the owning surface prepare its target
// (the surface copies a target that a snapshot still shares, which may hand this context a new
// target), then hands its op to the context's drawing buffer at once, so no op outlives a flush of
// the context. Draws the GPU cannot make yet pass the preparation and are then dropped.
class RenderContext : public DrawContext {
 public:
  // clearAll: the target starts cleared to transparent black.
  RenderContext(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags, bool clearAll,
                Surface* surface, std::shared_ptr<ColorSpace> colorSpace);
  ~RenderContext() override;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  const std::shared_ptr<RenderTargetProxy>& renderTarget() const { return renderTarget_; }
  uint32_t renderFlags() const { return renderFlags_; }
  const std::shared_ptr<ColorSpace>& colorSpace() const { return colorSpace_; }
  bool hasOpenPass() const { return open_; }

  // Ends the drawing since the last flush; true when there was any.
  bool flush();
  // Draws from now on into newTarget; with copyContent, the old target's pixels are copied in
  // first.
  void replaceRenderTarget(std::shared_ptr<RenderTargetProxy> newTarget, bool copyContent);

  void drawFill(const Paint& paint) override;
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                const Paint& paint) override;
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Matrix& matrix, const ClipStack& clip,
                     const Paint& paint, SrcRectConstraint constraint, const Rect* extra) override;
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) override;
  void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override;

 private:
  // Prepares the target; false drops the draw. discardContent: the draw covers the whole target
  // opaquely, so the surface need not carry old content over.
  bool beginDraw(bool discardContent);
  void addRectOp(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke);

  std::shared_ptr<RenderTargetProxy> renderTarget_;
  uint32_t renderFlags_ = 0;
  Surface* surface_ = nullptr;
  std::shared_ptr<ColorSpace> colorSpace_;
  bool open_ = false;
};

}  // namespace vexa
