#pragma once

#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// Collects the device bounds of everything drawn into it, each draw limited to its clip.
class MeasureContext : public DrawContext {
 public:
  const Rect& bounds() const { return bounds_; }

  void drawFill(const Paint&) override {}
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override;
  void drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) override {}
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
  void add(const Rect& local, const Matrix& matrix, const ClipStack& clip, bool unbounded);

  Rect bounds_ = Rect::MakeEmpty();
};

}  // namespace vexa
