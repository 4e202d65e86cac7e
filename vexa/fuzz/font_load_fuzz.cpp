// Opens arbitrary bytes as a font and extracts what text drawing asks of it: names, metrics,
// advances, bounds, outlines (colour layers included) and glyph pixels, with faux styles.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto typeface = vexa::Typeface::MakeFromBytes(data, size, 0);
  if (typeface == nullptr) {
    return 0;
  }
  typeface->fontFamily();
  typeface->getExportInfo();
  typeface->getGlyphToUnicodeMap();
  typeface->getBounds();
  const int glyphs = typeface->glyphsCount();
  const int limit = glyphs < 16 ? glyphs : 16;
  for (float size : {0.0f, 0.5f, 13.0f, 100000.0f}) {
    auto context = typeface->getScalerContext(size);
    context->getFontMetrics();
    for (int i = 0; i <= limit; ++i) {
      auto glyph = static_cast<vexa::GlyphID>(i);
      context->getAdvance(glyph, false);
      context->getAdvance(glyph, true);
      context->getVerticalOffset(glyph);
      for (bool faux : {false, true}) {
        context->getBounds(glyph, faux, faux);
        vexa::Path path;
        context->generatePath(glyph, faux, faux, &path);
      }
      vexa::Rect image = context->getImageTransform(glyph, false, nullptr, nullptr);
      if (!image.isEmpty() && image.width() <= 256 && image.height() <= 256) {
        auto info =
            vexa::ImageInfo::Make(static_cast<int>(image.width()), static_cast<int>(image.height()),
                                  vexa::ColorType::Alpha8, vexa::AlphaType::Premultiplied, 0, nullptr);
        std::vector<uint8_t> pixels(info.byteSize());
        context->readPixels(glyph, true, nullptr, info, pixels.data());
      }
    }
  }
  return 0;
}
