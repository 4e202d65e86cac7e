#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/draw_context.h"

namespace vexa {

class ColorSpace;
struct GlyphRun;
class OpsRecorder;
class RenderTargetProxy;
class Surface;

// The GPU canvas backend: draws into one GPU render target through an ops recorder of the
// context's drawing manager, which batches compatible draws into one op. Every draw first lets the
// owning surface prepare its target (the surface copies a target that a snapshot still shares,
// which may hand this context a new target). The recorder stays open until this context, the
// surface or the drawing manager flushes; the next draw then makes a new one.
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
  // Whether a recorder is open (drawing since the last flush).
  bool hasOpenPass() const;
  // The open recorder, or null.
  const std::shared_ptr<OpsRecorder>& opsRecorder() const { return opsRecorder_; }

  // Closes the open recorder into its render task; true when one was open.
  bool flush();
  // Draws from now on into newTarget; with oldContent (an image of the old target's pixels), that
  // image is drawn into the new target first.
  void replaceRenderTarget(std::shared_ptr<RenderTargetProxy> newTarget, std::shared_ptr<Image> oldContent);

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
  // Prepares the target and returns the open recorder (made when none is); null drops the draw.
  // discardContent: the draw covers the whole target opaquely, so earlier drawing is dropped and
  // the surface need not carry old content over.
  OpsRecorder* getOpsRecorder(bool discardContent);

  // Text (defined with the picture and layer draws): glyphs from the atlases at device size, the
  // indices of those that did not fit going to `rejected`; those glyphs at a reduced size; one
  // glyph as a path clipped to the visible area.
  void drawGlyphsFromAtlas(const GlyphRun& run, const Matrix& matrix, const ClipStack& clip,
                           const Paint& paint, const Stroke* stroke, const Rect& localVisible,
                           std::vector<size_t>* rejected);
  void drawGlyphsScaledFromAtlas(const GlyphRun& run, const std::vector<size_t>& rejected,
                                 const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                                 const Stroke* stroke);
  void drawGlyphAsPath(const GlyphRun& run, uint16_t glyphID, const Matrix& glyphMatrix, const Matrix& matrix,
                       const ClipStack& clip, const Paint& paint, const Stroke* stroke,
                       const Rect& localVisible);

  std::shared_ptr<RenderTargetProxy> renderTarget_;
  uint32_t renderFlags_ = 0;
  Surface* surface_ = nullptr;
  std::shared_ptr<OpsRecorder> opsRecorder_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
