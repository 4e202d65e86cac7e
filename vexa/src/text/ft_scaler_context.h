#pragma once

#include <ft2build.h>

#include <memory>
#include <vector>
#include FT_FREETYPE_H
#include FT_COLOR_H

#include "vexa/src/text/scaler_context.h"

namespace vexa {

class FTTypeface;

// An FTTypeface at one text size. FreeType works at the text size (clamped to 65535 pixels) or
// at the nearest bitmap strike; `extraScale_` maps that onto the requested size. The face is
// shared by all contexts of the typeface, so every operation holds the typeface's face lock and
// re-activates its own size and transform first.
class FTScalerContext final : public ScalerContext {
 public:
  FTScalerContext(std::shared_ptr<FTTypeface> typeface, float size);
  ~FTScalerContext() override;

  Rect getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const override;
  float getAdvance(GlyphID glyphID, bool vertical) const override;
  Point getVerticalOffset(GlyphID glyphID) const override;
  bool generatePath(GlyphID glyphID, bool fauxBold, bool fauxItalic, Path* path) const override;
  Rect getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke, Matrix* matrix) const override;
  bool readPixels(GlyphID glyphID, bool fauxBold, const Stroke* stroke, const ImageInfo& dstInfo,
                  void* dstPixels) const override;
  float getBackingSize() const override { return backingSize_; }

  Point extraScale() const { return extraScale_; }
  int strikeIndex() const { return strikeIndex_; }

 protected:
  FontMetrics onComputeFontMetrics() const override;

 private:
  // Activates the size and the transform on the face; FreeType's error code. Face lock held.
  FT_Error setupSize(bool fauxItalic) const;
  void loadVerticalMetrics();
  void emboldenGlyph(FT_GlyphSlot glyph, GlyphID glyphID, FT_Int32 flags) const;
  bool outlineToPath(GlyphID glyphID, bool fauxBold, Path* path) const;
  void collectColorPaintPaths(FT_OpaquePaint opaquePaint, bool fauxBold, bool fauxItalic, Path* path,
                              int depth) const;
  FT_Face face() const;

  const FTTypeface* ftTypeface_ = nullptr;
  float textSize_ = 0;
  Point extraScale_ = {1, 1};
  FT_Size ftSize_ = nullptr;
  int strikeIndex_ = -1;
  FT_Int32 loadGlyphFlags_ = 0;
  float backingSize_ = 0;
  std::vector<uint16_t> verticalAdvances_;
  int16_t defaultVerticalAdvance_ = 0;
  bool hasVerticalMetrics_ = false;
};

}  // namespace vexa
