#include "vexa/src/layers/inner_shadow_style.h"

#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/content_shape_image.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

std::shared_ptr<InnerShadowStyle> InnerShadowStyle::Make(float offsetX, float offsetY, float blurX,
                                                         float blurY, const Color& color) {
  return std::shared_ptr<InnerShadowStyle>(new InnerShadowStyle(offsetX, offsetY, blurX, blurY, color));
}

std::shared_ptr<ImageFilter> InnerShadowStyle::makeShadowFilter(float dx, float dy, float blurX,
                                                                float blurY) const {
  return ImageFilter::InnerShadowOnly(dx, dy, blurX, blurY, color());
}

Rect InnerShadowStyle::filterBounds(const Rect& contentBounds, float contentScale) const {
  if (hasSpread()) return contentBounds;
  auto filter = shadowFilter(contentScale);
  if (filter == nullptr) return contentBounds;
  return filter->filterBounds(contentBounds);
}

void InnerShadowStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  if (hasSpread()) {
    drawWithSpread(canvas, source, alpha, blendMode);
    return;
  }
  if (source.content == nullptr || source.content->image == nullptr) return;
  auto filter = shadowFilter(source.contentScale);
  if (filter == nullptr) return;
  auto shadow = source.content->image->makeWithFilter(filter);
  if (shadow == nullptr) return;
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  canvas->drawImage(std::move(shadow), 0, 0, shadowSampling(), &paint);
}

void InnerShadowStyle::drawWithSpread(Canvas* canvas, const StyleDrawSource& source, float alpha,
                                      BlendMode blendMode) {
  const ContentShapeImage plain = ContourWithSpread(source, 0);
  const ContentShapeImage shrunk = ContourWithSpread(source, -spread());
  const SamplingOptions sampling = shadowSampling();
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  paint.paint.setColorFilter(ColorFilter::Blend(color(), BlendMode::SrcIn));
  if (shrunk.collapsed) {
    if (plain.image != nullptr)
      canvas->drawImage(plain.image, plain.offset.x, plain.offset.y, sampling, &paint);
    return;
  }
  if (plain.image == nullptr || shrunk.image == nullptr) return;
  const float s = source.contentScale;
  Point offset = shrunk.offset;
  auto blurred = shrunk.image;
  if (auto blur = ImageFilter::Blur(blurX() * s, blurY() * s, TileMode::Decal)) {
    Point blurOffset;
    if (auto result = shrunk.image->makeWithFilter(std::move(blur), &blurOffset)) {
      blurred = std::move(result);
      offset.x += blurOffset.x;
      offset.y += blurOffset.y;
    }
  }
  auto shader = ImageShader::Make(std::move(blurred), TileMode::Decal, TileMode::Decal, sampling);
  if (shader == nullptr) return;
  shader = shader->makeWithMatrix(Matrix::MakeTrans(offsetX() * s + offset.x, offsetY() * s + offset.y));
  paint.paint.setMaskFilter(MaskFilter::MakeShader(std::move(shader), true));
  canvas->drawImage(plain.image, plain.offset.x, plain.offset.y, sampling, &paint);
}

}  // namespace vexa
