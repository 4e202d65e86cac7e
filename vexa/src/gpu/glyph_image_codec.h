#pragma once

#include <memory>
#include <optional>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/text/scaler_context.h"

namespace vexa {

// Renders one glyph of a scaler context when its pixels are read (for the glyph atlas).
// Immutable; may be decoded on any thread.
class GlyphImageCodec final : public ImageCodec {
 public:
  // Null when width or height is below 1 or there is no scaler context. The stroke is copied.
  static std::shared_ptr<GlyphImageCodec> Make(int width, int height,
                                               std::shared_ptr<ScalerContext> scalerContext, GlyphID glyphID,
                                               bool fauxBold, const Stroke* stroke, const Point& imageOffset);

  // Outline glyphs render as coverage masks; colour glyphs (emoji) in colour.
  bool isAlphaOnly() const override;
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;

  const Point& imageOffset() const { return imageOffset_; }

 private:
  GlyphImageCodec(int width, int height, std::shared_ptr<ScalerContext> scalerContext, GlyphID glyphID,
                  bool fauxBold, const Stroke* stroke, const Point& imageOffset);

  std::shared_ptr<ScalerContext> scalerContext_;
  GlyphID glyphID_ = 0;
  bool fauxBold_ = false;
  std::optional<Stroke> stroke_;
  Point imageOffset_;
};

}  // namespace vexa
