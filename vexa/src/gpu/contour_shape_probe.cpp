#include "vexa/src/gpu/contour_shape_probe.h"

#include <cmath>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/picture_image_at_origin.h"

namespace vexa {

namespace {

constexpr float kMinScale = 1.0f / 4096.0f;

// The outlines of every glyph, placed; false when a glyph cannot give an outline.
bool GlyphRunListPath(const GlyphRunList& glyphRunList, Path* result) {
  const auto& blob = glyphRunList.textBlob();
  if (blob == nullptr) return false;
  for (GlyphRunIterator it(blob.get()); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Path glyph;
      if (!run.font.getPath(run.glyphs[i], &glyph)) continue;
      glyph.transform(run.getMatrix(i));
      result->addPath(glyph);
    }
  }
  return !result->isEmpty();
}

}  // namespace

std::optional<ContourShape> ContourShapeProbe::Find(std::shared_ptr<Picture> picture, float scale) {
  if (!(std::fabs(scale) > kMinScale) || picture == nullptr) return std::nullopt;
  ContourShapeProbe probe(scale);
  picture->playback(&probe, Matrix::I(), ClipStack(), [&probe] { return probe.aborted(); });
  if (probe.state_ != State::OneShape) return std::nullopt;
  auto shape = Shape::MakeFrom(probe.path_);
  if (shape == nullptr) return std::nullopt;
  ContourShape result;
  result.shape = std::move(shape);
  return result;
}

bool ContourShapeProbe::acceptDraw(const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  if (aborted()) return false;
  if (stroke != nullptr || clip.state() != ClipState::WideOpen || paint.getShader() != nullptr ||
      paint.getMaskFilter() != nullptr) {
    fail();
    return false;
  }
  return true;
}

void ContourShapeProbe::recordPath(Path path, const Matrix& matrix, std::shared_ptr<Shape> shape) {
  if (path.isEmpty() || path.isInverseFillType()) {
    fail();
    return;
  }
  Matrix toContour = matrix;
  toContour.postScale(1.0f / scale_, 1.0f / scale_);
  path.transform(toContour);
  if (state_ == State::OneShape) {
    if (!(path == path_)) fail();
    return;
  }
  path_ = std::move(path);
  matrix_ = matrix;
  shape_ = std::move(shape);
  state_ = State::OneShape;
}

void ContourShapeProbe::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint, const Stroke* stroke) {
  if (!acceptDraw(clip, paint, stroke)) return;
  Path path;
  path.addRect(rect);
  recordPath(std::move(path), matrix, nullptr);
}

void ContourShapeProbe::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                                  const Paint& paint, const Stroke* stroke) {
  if (!acceptDraw(clip, paint, stroke)) return;
  Path path;
  path.addRoundRect(rRect);
  recordPath(std::move(path), matrix, nullptr);
}

void ContourShapeProbe::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                                 const Paint& paint) {
  if (!acceptDraw(clip, paint, nullptr)) return;
  recordPath(path, matrix, nullptr);
}

void ContourShapeProbe::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                                  const Paint& paint, const Stroke* stroke) {
  if (!acceptDraw(clip, paint, stroke)) return;
  if (shape == nullptr) {
    fail();
    return;
  }
  // The same shape object under the same matrix adds nothing new.
  if (state_ == State::OneShape && shape == shape_ && matrix == matrix_) return;
  auto path = shape->getPath();
  recordPath(std::move(path), matrix, std::move(shape));
}

void ContourShapeProbe::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                         const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  if (!acceptDraw(clip, paint, stroke)) return;
  if (glyphRunList == nullptr || glyphRunList->textBlob() == nullptr) {
    fail();
    return;
  }
  for (GlyphRunIterator it(glyphRunList->textBlob().get()); !it.done(); it.next()) {
    const Font& font = it.run().font;
    if (!font.hasOutlines() || font.hasColor()) {
      fail();
      return;
    }
  }
  Path path;
  if (!GlyphRunListPath(*glyphRunList, &path)) {
    fail();
    return;
  }
  recordPath(std::move(path), matrix, nullptr);
}

void ContourShapeProbe::drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix,
                                    const ClipStack& clip) {
  if (aborted() || picture == nullptr) return;
  picture->playback(this, matrix, clip, [this] { return aborted(); });
}

std::shared_ptr<LayerContour> MakeLayerContour(std::shared_ptr<Picture> picture, float scale,
                                               std::shared_ptr<ColorSpace> colorSpace) {
  if (picture == nullptr) return nullptr;
  auto shape = ContourShapeProbe::Find(picture, scale);
  Point offset;
  auto image = MakePictureImageAtOrigin(std::move(picture), &offset, std::move(colorSpace));
  if (image == nullptr) return nullptr;
  auto contour = std::make_shared<LayerContour>();
  contour->kind = 1;
  contour->image = std::move(image);
  contour->offset = offset;
  contour->shape = std::move(shape);
  return contour;
}

std::shared_ptr<LayerContour> LayerContentCacheRecord::makeContourFromRecord() const {
  if (source == nullptr) return nullptr;
  auto contour = std::make_shared<LayerContour>();
  contour->kind = 1;
  contour->image = source->makeImage();
  contour->offset = offset;
  contour->shape = shape;
  return contour;
}

}  // namespace vexa
