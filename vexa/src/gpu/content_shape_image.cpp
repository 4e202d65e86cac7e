#include "vexa/src/gpu/content_shape_image.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/picture_image_at_origin.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;

bool Strokes(DrawStyle style) {
  return style == DrawStyle::Stroke || style == DrawStyle::FillAndStroke;
}

// The first shape content, looking into containers in drawing order.
const ShapeContent* FindShapeContent(const std::vector<const LayerContent*>& contents) {
  for (const auto* content : contents) {
    if (content == nullptr) continue;
    if (content->type() == LayerContent::Type::Shape) return static_cast<const ShapeContent*>(content);
    if (content->type() == LayerContent::Type::Container) {
      std::vector<const LayerContent*> members;
      for (const auto& member : static_cast<const ContainerContent*>(content)->contents()) {
        members.push_back(member.get());
      }
      if (const auto* found = FindShapeContent(members)) return found;
    }
  }
  return nullptr;
}

ContentShapeImage RecordImage(const std::function<void(Canvas*)>& draw, const Point& frameOrigin) {
  RecordingContext recorder;
  {
    Canvas canvas(&recorder);
    draw(&canvas);
  }
  Point origin;
  auto image = MakePictureImageAtOrigin(recorder.finishRecordingAsPicture(), &origin, ColorSpace::MakeSRGB());
  if (image == nullptr) return {};
  return {std::move(image), Point{origin.x - frameOrigin.x, origin.y - frameOrigin.y}, false};
}

}  // namespace

float StrokeOutset(float strokeWidth, StrokeAlign strokeAlign) {
  switch (strokeAlign) {
    case StrokeAlign::Center:
      return strokeWidth * 0.5f;
    case StrokeAlign::Outside:
      return strokeWidth;
    default:
      return 0;
  }
}

RRect OutsetRRect(const RRect& rRect, float d) {
  const Rect rect = rRect.rect.makeOutset(d, d);
  if (!(rect.width() > 0) || !(rect.height() > 0)) return RRect();
  Point radii[4];
  for (int i = 0; i < 4; ++i) {
    radii[i].x = rRect.radii[i].x > 0 ? std::max(rRect.radii[i].x + d, 0.0f) : 0;
    radii[i].y = rRect.radii[i].y > 0 ? std::max(rRect.radii[i].y + d, 0.0f) : 0;
  }
  RRect result;
  result.setRectRadii(rect, radii);
  return result;
}

std::pair<std::shared_ptr<Shape>, Matrix> FlattenMatrixShapes(std::shared_ptr<Shape> shape) {
  Matrix matrix = Matrix::I();
  while (auto matrixShape = Shape::AsMatrixShape(shape)) {
    matrix.preConcat(matrixShape->matrix());
    shape = matrixShape->shape();
  }
  return {std::move(shape), matrix};
}

bool IsCollapsedBySpread(const std::shared_ptr<Shape>& shape, DrawStyle style, float strokeWidth,
                         StrokeAlign strokeAlign, float spread) {
  const Rect bounds = shape != nullptr ? shape->getPath().getBounds() : Rect::MakeEmpty();
  switch (style) {
    case DrawStyle::Fill:
      return bounds.width() + 2 * spread <= 0 || bounds.height() + 2 * spread <= 0;
    case DrawStyle::Stroke:
      return strokeWidth + 2 * spread <= 0;
    case DrawStyle::FillAndStroke: {
      const float e = StrokeOutset(strokeWidth, strokeAlign);
      return bounds.width() + 2 * (e + spread) <= 0 || bounds.height() + 2 * (e + spread) <= 0;
    }
  }
  return false;
}

void DrawStyledRRect(Canvas* canvas, const RRect& rRect, DrawStyle style, StrokeAlign strokeAlign,
                     float strokeWidth, float spread) {
  CanvasPaint paint;
  paint.paint.setColor(Color::White());
  paint.paint.setBlendMode(BlendMode::SrcOver);
  paint.paint.setAntiAlias(true);
  auto outset = [&](float d) { return d == 0 ? rRect : OutsetRRect(rRect, d); };
  switch (style) {
    case DrawStyle::Fill:
      canvas->drawRRect(outset(spread), paint);
      break;
    case DrawStyle::FillAndStroke: {
      const float e = strokeAlign == StrokeAlign::Center    ? strokeWidth * 0.5f
                      : strokeAlign == StrokeAlign::Outside ? strokeWidth
                                                            : 0;
      canvas->drawRRect(outset(spread + e), paint);
      break;
    }
    case DrawStyle::Stroke: {
      // Where the stroke's centre line lies, and the widened stroke's half width.
      const float e = strokeAlign == StrokeAlign::Inside    ? -strokeWidth * 0.5f
                      : strokeAlign == StrokeAlign::Outside ? strokeWidth * 0.5f
                                                            : 0;
      const float w = strokeWidth + 2 * spread;
      const float g = w * 0.5f;
      if (!OutsetRRect(rRect, e - g).isEmpty()) {
        paint.style = PaintStyle::Stroke;
        paint.stroke.width = w;
        canvas->drawRRect(outset(e), paint);
      } else {
        // The stroke has swallowed the hole.
        canvas->drawRRect(outset(e + g), paint);
      }
      break;
    }
  }
}

ContentShapeImage MakeContentShapeImage(const ContentShapeSource& source, float spread) {
  const auto* content = FindShapeContent(source.contents);
  if (content == nullptr) return {};
  const Rect frame =
      Rect::MakeXYWH(source.frameOrigin.x, source.frameOrigin.y, static_cast<float>(source.frameWidth),
                     static_cast<float>(source.frameHeight));
  if (content->shape() != nullptr) {
    const Stroke* stroke = content->stroke();
    const DrawStyle style = stroke != nullptr ? DrawStyle::Stroke : DrawStyle::Fill;
    const float strokeWidth = stroke != nullptr ? stroke->width : 0;
    const StrokeAlign strokeAlign = content->strokeAlign();
    if (content->shape()->getPath().isEmpty()) return {};
    auto [shape, matrix] = FlattenMatrixShapes(content->shape());
    if (shape == nullptr) return {};
    const Path path = shape->getPath();
    Rect bounds = path.getBounds();
    if (Strokes(style)) {
      const float reach = StrokeOutset(strokeWidth, strokeAlign);
      bounds.outset(reach, reach);
    }
    bounds = matrix.mapRect(bounds);
    bounds.scale(source.contentScale, source.contentScale);
    if (!(bounds.left >= frame.left && bounds.top >= frame.top && bounds.right <= frame.right &&
          bounds.bottom <= frame.bottom)) {
      return {};
    }
    if (IsCollapsedBySpread(shape, style, strokeWidth, strokeAlign, spread)) return {nullptr, Point{}, true};
    RRect rRect;
    DrawStyle drawStyle = style;
    Rect rect;
    if (path.isOval(&rect)) {
      rRect.setOval(rect);
    } else if (path.isRRect(&rRect)) {
    } else if (path.isRect(&rect)) {
      rRect.setRect(rect);
    } else {
      // Anything else is drawn as its filled bounding box, grown by the stroke's reach.
      rect = path.getBounds();
      if (Strokes(style)) {
        const float reach = StrokeOutset(strokeWidth, strokeAlign);
        rect.outset(reach, reach);
      }
      rRect.setRect(rect);
      drawStyle = DrawStyle::Fill;
    }
    return RecordImage(
        [&, shapeMatrix = matrix](Canvas* canvas) {
          canvas->scale(source.contentScale, source.contentScale);
          canvas->concat(shapeMatrix);
          DrawStyledRRect(canvas, rRect, drawStyle, strokeAlign, strokeWidth, spread);
        },
        source.frameOrigin);
  }
  const float s = source.contentScale;
  if (!(std::fabs(s) > kNearlyZero)) return {};
  const Rect local = Rect::MakeLTRB(frame.left / s, frame.top / s, frame.right / s, frame.bottom / s);
  if (local.width() + 2 * spread <= 0 || local.height() + 2 * spread <= 0) return {nullptr, Point{}, true};
  RRect rRect;
  rRect.setRect(local);
  return RecordImage(
      [&](Canvas* canvas) {
        canvas->scale(s, s);
        DrawStyledRRect(canvas, rRect, DrawStyle::Fill, StrokeAlign::Center, 0, spread);
      },
      source.frameOrigin);
}

}  // namespace vexa

namespace vexa {

ContentShapeImage ContourWithSpread(const StyleDrawSource& source, float spread) {
  const StyleSourceImage* contour = nullptr;
  for (const auto& extra : source.extraSources) {
    if (extra != nullptr && extra->kind == StyleSourceImage::Contour) {
      contour = extra.get();
      break;
    }
  }
  if (contour == nullptr || contour->image == nullptr) return {};
  const float reach = spread * source.contentScale;
  if (!(std::fabs(reach) > kNearlyZero)) return {contour->image, contour->offset, false};
  const auto& image = contour->image;
  if (reach < 0 && -2 * reach >= static_cast<float>(std::min(image->width(), image->height()))) {
    return {nullptr, Point{}, true};
  }
  // A straight edge under a blur of sigma |reach| / 2 reaches the level Phi(-2) at |reach| outside
  // the edge and 1 - Phi(-2) at |reach| inside it.
  constexpr float kEdgeLevel = 0.02275f;
  const float sigma = std::fabs(reach) * 0.5f;
  Point blurOffset;
  auto blurred = image->makeWithFilter(ImageFilter::Blur(sigma, sigma, TileMode::Decal), &blurOffset);
  if (blurred == nullptr) return {};
  const float threshold = reach > 0 ? kEdgeLevel : 1.0f - kEdgeLevel;
  Point stepOffset;
  auto stepped =
      blurred->makeWithFilter(ImageFilter::ColorFilter(ColorFilter::MakeAlphaStep(threshold)), &stepOffset);
  if (stepped == nullptr) return {};
  return {
      std::move(stepped),
      Point{contour->offset.x + blurOffset.x + stepOffset.x, contour->offset.y + blurOffset.y + stepOffset.y},
      false};
}

}  // namespace vexa
