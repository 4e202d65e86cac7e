#pragma once

#include <memory>

#include "vexa/src/text/scaler_context.h"

namespace vexa {

class PathTypeface;
class ImageTypeface;
class CustomTypeface;

// Scales glyph coordinates, which are in the typeface's units per em, by size / units per em.
class CustomScalerContext : public ScalerContext {
 public:
  float textScale() const { return textScale_; }

 protected:
  CustomScalerContext(std::shared_ptr<CustomTypeface> typeface, float size);
  FontMetrics onComputeFontMetrics() const override;

  const CustomTypeface* customTypeface_ = nullptr;
  const float textScale_;
};

class PathScalerContext final : public CustomScalerContext {
 public:
  PathScalerContext(std::shared_ptr<PathTypeface> typeface, float size);

  Rect getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const override;
  float getAdvance(GlyphID glyphID, bool vertical) const override;
  bool generatePath(GlyphID glyphID, bool fauxBold, bool fauxItalic, Path* path) const override;
  Rect getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke, Matrix* matrix) const override;
  bool readPixels(GlyphID glyphID, bool fauxBold, const Stroke* stroke, const ImageInfo& dstInfo,
                  void* dstPixels) const override;

 private:
  const PathTypeface* pathTypeface_ = nullptr;
  // Outline outset of faux bold in pixels.
  const float fauxBoldSize_;
};

class ImageScalerContext final : public CustomScalerContext {
 public:
  ImageScalerContext(std::shared_ptr<ImageTypeface> typeface, float size);

  Rect getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const override;
  float getAdvance(GlyphID glyphID, bool vertical) const override;
  // The image's own pixels; `matrix` places and scales it to the text size.
  Rect getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke, Matrix* matrix) const override;
  // Decodes the glyph's image (faux bold and strokes do not apply to images).
  bool readPixels(GlyphID glyphID, bool fauxBold, const Stroke* stroke, const ImageInfo& dstInfo,
                  void* dstPixels) const override;
  // Images are drawn from their own pixels, one per font unit.
  float getBackingSize() const override;

 private:
  const ImageTypeface* imageTypeface_ = nullptr;
};

}  // namespace vexa
