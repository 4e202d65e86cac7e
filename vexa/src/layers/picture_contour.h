#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

class Picture;

// One filled geometry of a picture with the matrix, clip and stroke it was drawn with.
struct ContourItem {
  Path path;
  Matrix matrix;
  ClipStack clip;
  Stroke stroke;
  bool hasStroke = false;
};

// Replays a picture collecting the geometry it fills; fails at the first draw that has no exact
// outline (translucent paint, images, text, layers).
class ContourCollector final : public DrawContext {
 public:
  bool failed() const { return failed_; }
  // The union of the items, each cut by its clip; false when collection failed or it grows too
  // complex.
  bool buildPath(Path* out) const;

  void drawFill(const Paint& paint) override;
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override;
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override;
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override;
  void drawShape(std::shared_ptr<Shape>, const Matrix&, const ClipStack&, const Paint&,
                 const Stroke*) override {
    failed_ = true;
  }
  void drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) override {
    failed_ = true;
  }
  void drawImage(std::shared_ptr<Image>, const SamplingOptions&, const Matrix&, const ClipStack&,
                 const Paint&) override {
    failed_ = true;
  }
  void drawImageRect(std::shared_ptr<Image>, const Rect&, const Rect&, const SamplingOptions&, const Matrix&,
                     const ClipStack&, const Paint&, SrcRectConstraint, const Rect*) override {
    failed_ = true;
  }
  void drawGlyphRunList(std::shared_ptr<GlyphRunList>, const Matrix&, const ClipStack&, const Paint&,
                        const Stroke*) override {
    failed_ = true;
  }
  void drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip) override;
  void drawLayer(std::shared_ptr<Picture>, std::shared_ptr<ImageFilter>, const Matrix&, const ClipStack&,
                 const Paint&) override {
    failed_ = true;
  }

 private:
  void addItem(Path path, const Matrix& matrix, const ClipStack& clip, const Stroke* stroke);

  std::vector<ContourItem> items_;
  bool failed_ = false;
};

// The one path a picture fills (the union of its fills, each cut by its clip); false when the
// picture draws anything without an exact outline, holds more than 30 draws or grows past 2000
// verbs.
bool ExtractPictureContour(std::shared_ptr<Picture> picture, Path* out);

}  // namespace vexa
