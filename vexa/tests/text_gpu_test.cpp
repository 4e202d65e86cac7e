#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/atlas_manager.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/strike_cache.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/cairo_font.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {
namespace {

const char* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct PlacedGlyph {
  uint16_t id;
  float x;
  float y;
};

std::vector<PlacedGlyph> Layout(const Font& font, const std::string& text, float x, float y) {
  std::vector<PlacedGlyph> glyphs;
  for (char c : text) {
    uint16_t id = font.getGlyphID(static_cast<unsigned char>(c));
    glyphs.push_back({id, x, y});
    x += font.getAdvance(id);
  }
  return glyphs;
}

std::shared_ptr<GlyphRunList> PointRun(const Font& font, const std::vector<PlacedGlyph>& glyphs) {
  TextBlobBuilder builder;
  auto buffer = builder.allocRunPos(font, glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    buffer.glyphs[i] = glyphs[i].id;
    buffer.positions[2 * i] = glyphs[i].x;
    buffer.positions[2 * i + 1] = glyphs[i].y;
  }
  return GlyphRunList::Make(builder.build());
}

void SetCairoMatrix(cairo_t* cr, const Matrix& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.getScaleX(), m.getSkewY(), m.getSkewX(), m.getScaleY(), m.getTranslateX(),
                    m.getTranslateY());
  cairo_transform(cr, &cm);
}

// A run with one rotation-scale transform per glyph: each glyph turned by `degrees` about its origin.
std::shared_ptr<GlyphRunList> RotatedRun(const Font& font, const std::vector<PlacedGlyph>& glyphs,
                                         float degrees) {
  TextBlobBuilder builder;
  auto buffer = builder.allocRunRSXform(font, glyphs.size());
  const float radians = degrees * static_cast<float>(std::numbers::pi) / 180;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    buffer.glyphs[i] = glyphs[i].id;
    float* x = buffer.positions + 4 * i;
    x[0] = std::cos(radians);
    x[1] = std::sin(radians);
    x[2] = glyphs[i].x;
    x[3] = glyphs[i].y;
  }
  return GlyphRunList::Make(builder.build());
}

struct TextRow {
  std::string name;
  float size;
  std::string text;
  Matrix matrix;
  std::optional<Stroke> stroke;
  int width = 96;
  int height = 48;
  // Glyphs turned about their origins (drawn as paths, compared with cairo's glyph outlines).
  float degrees = 0;
  int edgeTolerance = 96;
};

// Runs drawn from the glyph atlas (and, past the atlas size or under rotation, as paths) against
// cairo's rendering of the same glyphs at the same positions.
TEST(TextGPUTest, GlyphRunsMatchCairo) {
  auto typeface = Typeface::MakeFromPath(kDejaVuPath);
  ASSERT_NE(typeface, nullptr);
  CairoFont cairoFont(kDejaVuPath);
  Matrix rotated;
  rotated.setRotate(30, 48, 48);
  const std::vector<TextRow> rows = {
      {"12px", 12, "Hxgw", Matrix::I()},
      {"24px", 24, "Ag", Matrix::I()},
      {"scaled 1.5", 16, "Rq", Matrix::MakeScale(1.5f)},
      {"glyphs turned 45 degrees", 20, "Tk", Matrix::I(), std::nullopt, 96, 48, 45},
      {"glyphs turned 45 degrees under a rotation", 20, "Tk", rotated, std::nullopt, 96, 96, 45},
      // The stroke outline's image offset is fractional and is snapped to whole pixels with the
      // glyph, so its edges may sit up to half a pixel from cairo's.
      {"stroked", 32, "O", Matrix::I(), Stroke(1.5f), 96, 48, 0, 160},
      {"above the atlas", 300, "l", Matrix::MakeTrans(-40, 0), std::nullopt, 96, 300},
  };
  for (const auto& row : rows) {
    Font font(typeface, row.size);
    const float baseline = row.height == 300 ? 240.0f : row.size + 6;
    auto glyphs = Layout(font, row.text, 6.25f, baseline);
    auto list = row.degrees != 0 ? RotatedRun(font, glyphs, row.degrees) : PointRun(font, glyphs);
    GPUCase gpuCase;
    gpuCase.name = "text " + row.name;
    gpuCase.width = row.width;
    gpuCase.height = row.height;
    gpuCase.edgeBand = 1;
    gpuCase.edgeTolerance = row.edgeTolerance;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Paint paint;
      paint.setColor({0.1f, 0.2f, 0.7f, 1});
      backend.drawGlyphRunList(list, row.matrix, ClipStack(), paint, row.stroke ? &*row.stroke : nullptr);
      backend.flush();
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      SetCairoMatrix(cr, row.matrix);
      cairoFont.apply(cr, row.size);
      std::vector<cairo_glyph_t> cg;
      for (const auto& g : glyphs) cg.push_back({g.id, g.x, g.y});
      cairo_set_source_rgba(cr, 0.1, 0.2, 0.7, 1);
      if (row.degrees != 0) {
        for (const auto& g : glyphs) {
          cairo_save(cr);
          cairo_translate(cr, g.x, g.y);
          cairo_rotate(cr, row.degrees * std::numbers::pi / 180);
          cairo_glyph_t one = {g.id, 0, 0};
          cairo_glyph_path(cr, &one, 1);
          cairo_restore(cr);
        }
        cairo_fill(cr);
      } else if (row.stroke) {
        cairo_glyph_path(cr, cg.data(), static_cast<int>(cg.size()));
        cairo_set_line_width(cr, row.stroke->width);
        cairo_stroke(cr);
      } else {
        cairo_show_glyphs(cr, cg.data(), static_cast<int>(cg.size()));
      }
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

// Draws the run into a fresh 64 x 64 target and returns its premultiplied RGBA pixels.
std::vector<uint8_t> DrawRun(ScopedTestContext& scope, std::shared_ptr<GlyphRunList> list,
                             const Matrix& matrix) {
  GPUCase gpuCase;
  gpuCase.name = "run";
  gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    RenderContext backend(target, 0, true, nullptr, nullptr);
    Paint paint;
    paint.setColor({0, 0, 0, 1});
    backend.drawGlyphRunList(list, matrix, ClipStack(), paint, nullptr);
    backend.flush();
  };
  return RenderGPUCase(scope, gpuCase);
}

// Colour glyphs come from the colour atlas in their own colours (the paint's black only sets
// the opacity); a run under a vanishing scale draws nothing; empty glyphs join the strike's empty
// set once and the next draw adds no glyph record for them.
TEST(TextGPUTest, ColourGlyphsEmptyGlyphsAndVanishingScale) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto emoji = Typeface::MakeFromPath("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  ASSERT_NE(emoji, nullptr);
  ASSERT_TRUE(emoji->hasColor());
  Font emojiFont(emoji, 40);
  const uint16_t grin = emojiFont.getGlyphID(0x1F600);
  ASSERT_NE(grin, 0);
  auto pixels = DrawRun(scope, PointRun(emojiFont, {{grin, 8, 48}}), Matrix::I());
  size_t coloured = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + 3] > 200 && pixels[i] > 150 && pixels[i + 1] > 100) ++coloured;  // the yellow face
  }
  EXPECT_GT(coloured, 400u);

  auto typeface = Typeface::MakeFromPath(kDejaVuPath);
  Font font(typeface, 20);
  auto text = PointRun(font, Layout(font, "a b", 4, 30));
  pixels = DrawRun(scope, text, Matrix::MakeScale(1.0f / 8192));
  for (uint8_t value : pixels) ASSERT_EQ(value, 0);

  StrikeCache* cache = scope.context()->strikeCache();
  pixels = DrawRun(scope, text, Matrix::I());
  const uint64_t bytes = cache->totalBytes();
  size_t covered = 0;
  for (size_t i = 3; i < pixels.size(); i += 4) covered += pixels[i] > 0 ? 1 : 0;
  EXPECT_GT(covered, 50u);
  EXPECT_EQ(DrawRun(scope, text, Matrix::I()), pixels);
  EXPECT_EQ(cache->totalBytes(), bytes);  // no new record: the glyphs and the space were known
  BytesKey key;
  key.write(typeface->uniqueID());
  key.write(20.0f);
  key.write(0u);
  auto strike = cache->findOrCreateStrike(key);
  EXPECT_EQ(strike->emptyGlyphs().count(font.getGlyphID(' ')), 1u);
  EXPECT_EQ(strike->emptyGlyphs().count(font.getGlyphID('a')), 0u);
  EXPECT_EQ(strike->glyphBytes(), 3u * sizeof(GlyphRecord));
}

}  // namespace
}  // namespace vexa
