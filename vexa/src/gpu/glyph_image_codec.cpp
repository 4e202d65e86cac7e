#include "vexa/src/gpu/glyph_image_codec.h"

#include "vexa/src/text/typeface_base.h"

namespace vexa {

std::shared_ptr<GlyphImageCodec> GlyphImageCodec::Make(int width, int height,
                                                       std::shared_ptr<ScalerContext> scalerContext,
                                                       GlyphID glyphID, bool fauxBold, const Stroke* stroke,
                                                       const Point& imageOffset) {
  if (width < 1 || height < 1 || scalerContext == nullptr) {
    return nullptr;
  }
  return std::shared_ptr<GlyphImageCodec>(
      new GlyphImageCodec(width, height, std::move(scalerContext), glyphID, fauxBold, stroke, imageOffset));
}

GlyphImageCodec::GlyphImageCodec(int width, int height, std::shared_ptr<ScalerContext> scalerContext,
                                 GlyphID glyphID, bool fauxBold, const Stroke* stroke,
                                 const Point& imageOffset)
    : ImageCodec(width, height, Orientation::TopLeft, nullptr),
      scalerContext_(std::move(scalerContext)),
      glyphID_(glyphID),
      fauxBold_(fauxBold),
      imageOffset_(imageOffset) {
  if (stroke != nullptr) {
    stroke_ = *stroke;
  }
}

bool GlyphImageCodec::isAlphaOnly() const {
  const auto& typeface = scalerContext_->getTypeface();
  return typeface == nullptr || !typeface->hasColor();
}

bool GlyphImageCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                                   std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  auto info = ImageInfo::Make(width(), height(), colorType, alphaType, dstRowBytes, std::move(dstColorSpace));
  if (info.isEmpty()) {
    return false;
  }
  return scalerContext_->readPixels(glyphID_, fauxBold_, stroke_ ? &*stroke_ : nullptr, info, dstPixels);
}

}  // namespace vexa
