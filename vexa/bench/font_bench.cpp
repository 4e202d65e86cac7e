// Glyph outline and glyph image generation for one paragraph of Latin and of CJK text at 16 px.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/utf.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {
namespace {

const char kLatin[] =
    "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly. "
    "Pack my box with five dozen liquor jugs, and sphinx of black quartz, judge my vow.";
const char kCJK[] =
    "天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。寒来暑往，秋收冬藏。闰余成岁，律吕调阳。"
    "云腾致雨，露结为霜。金生丽水，玉出昆冈。剑号巨阙，珠称夜光。果珍李柰，菜重芥姜。";

struct Paragraph {
  std::shared_ptr<Typeface> typeface;
  std::vector<GlyphID> glyphs;
};

Paragraph Load(const std::string& path, int ttcIndex, const char* text) {
  Paragraph paragraph;
  paragraph.typeface = Typeface::MakeFromPath(path, ttcIndex);
  if (paragraph.typeface == nullptr) {
    return paragraph;
  }
  const char* cursor = text;
  const char* end = text + std::char_traits<char>::length(text);
  while (cursor < end) {
    int32_t unichar = UTF::NextUTF8(&cursor, end);
    if (unichar > 0) {
      paragraph.glyphs.push_back(paragraph.typeface->getGlyphID(unichar));
    }
  }
  return paragraph;
}

const Paragraph& Latin() {
  static const Paragraph paragraph = Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, kLatin);
  return paragraph;
}

const Paragraph& CJK() {
  static const Paragraph paragraph = Load("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2, kCJK);
  return paragraph;
}

void Outlines(benchmark::State& state, const Paragraph& paragraph) {
  if (paragraph.typeface == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  auto context = paragraph.typeface->getScalerContext(16);
  for (auto _ : state) {
    for (GlyphID glyph : paragraph.glyphs) {
      Path path;
      context->generatePath(glyph, false, false, &path);
      benchmark::DoNotOptimize(path.countPoints());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paragraph.glyphs.size()));
}

void Images(benchmark::State& state, const Paragraph& paragraph) {
  if (paragraph.typeface == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  auto context = paragraph.typeface->getScalerContext(16);
  std::vector<uint8_t> pixels(64 * 64);
  for (auto _ : state) {
    for (GlyphID glyph : paragraph.glyphs) {
      Rect bounds = context->getImageTransform(glyph, false, nullptr, nullptr);
      if (bounds.isEmpty()) {
        continue;
      }
      auto info = ImageInfo::Make(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()),
                                  ColorType::Alpha8, AlphaType::Premultiplied, 64, nullptr);
      context->readPixels(glyph, false, nullptr, info, pixels.data());
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paragraph.glyphs.size()));
}

void BM_GlyphOutline_Latin(benchmark::State& state) {
  Outlines(state, Latin());
}
void BM_GlyphOutline_CJK(benchmark::State& state) {
  Outlines(state, CJK());
}
void BM_GlyphImage_Latin(benchmark::State& state) {
  Images(state, Latin());
}
void BM_GlyphImage_CJK(benchmark::State& state) {
  Images(state, CJK());
}

BENCHMARK(BM_GlyphOutline_Latin);
BENCHMARK(BM_GlyphOutline_CJK);
BENCHMARK(BM_GlyphImage_Latin);
BENCHMARK(BM_GlyphImage_CJK);

}  // namespace
}  // namespace vexa
