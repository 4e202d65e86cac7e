#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shader_mask_filter.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/cairo_fill.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"
#include "vexa/tests/test_paths.h"

namespace vexa {
namespace {

const Color kBlue = {0.1f, 0.3f, 0.9f, 1};

// Alpha rising from 0 at x = 8 to 1 at x = 56.
std::shared_ptr<Shader> AlphaRamp() {
  return Shader::MakeLinearGradient({8, 0}, {56, 0}, {{0, 0, 0, 0}, {0, 0, 0, 1}}, {});
}

cairo_pattern_t* CairoAlphaRamp(bool inverted) {
  auto* pattern = cairo_pattern_create_linear(8, 0, 56, 0);
  cairo_pattern_add_color_stop_rgba(pattern, 0, 0, 0, 0, inverted ? 1 : 0);
  cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0, 0, inverted ? 0 : 1);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

struct MaskRow {
  std::string name;
  Path path;
  Matrix matrix = Matrix::I();
  bool gradient = true;
  bool inverted = false;
  // Drawn as a rectangle or rounded rectangle when the path is one.
  bool asRect = false;
  bool asRRect = false;
  int size = 64;
};

// A paint's mask filter limits its coverage to the shader's alpha (or one minus it), in the
// draw's local coordinates: rectangles, rounded rectangles and paths against cairo masking the
// same fill with the same pattern.
TEST(MaskFilterTest, ShaderAlphaLimitsWhereThePaintShows) {
  Path rect;
  rect.addRect(Rect::MakeLTRB(4, 6, 60, 58));
  Path rRect;
  rRect.addRoundRect(Rect::MakeLTRB(2, 3, 30, 28), 6, 6);
  const Matrix scaled = Matrix::Concat(Matrix::MakeTrans(3, 2), Matrix::MakeScale(2, 2));
  const MaskRow rows[] = {
      {"rect gradient", rect, Matrix::I(), true, false, true},
      {"rect inverted gradient", rect, Matrix::I(), true, true, true},
      {"scaled rounded rect gradient", rRect, scaled, true, false, false, true},
      {"star translucent", StarPath(32, 33, 29), Matrix::I(), false, false},
      // Three times larger, the star is drawn as triangles rather than through a mask.
      {"large star inverted translucent", StarPath(32, 33, 29), Matrix::MakeScale(3), false, true, false,
       false, 192},
      {"large star gradient", StarPath(32, 33, 29), Matrix::MakeScale(3), true, true, false, false, 192},
  };
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = "mask filter " + row.name;
    gpuCase.width = row.size;
    gpuCase.height = row.size;
    gpuCase.drawGPU = [&row](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Paint paint;
      paint.setColor(kBlue);
      auto shader = row.gradient ? AlphaRamp() : Shader::MakeColorShader({0, 0, 0, 0.4f});
      paint.setMaskFilter(MaskFilter::MakeShader(shader, row.inverted));
      if (row.asRect) {
        backend.drawRect(row.path.getBounds(), row.matrix, ClipStack(), paint, nullptr);
      } else if (row.asRRect) {
        RRect rr;
        rr.setRectXY(row.path.getBounds(), 6, 6);
        backend.drawRRect(rr, row.matrix, ClipStack(), paint, nullptr);
      } else {
        backend.drawPath(row.path, row.matrix, ClipStack(), paint);
      }
      backend.flush();
    };
    gpuCase.drawCairo = [&row](cairo_t* cr) {
      cairo_push_group(cr);
      CairoFillPath(cr, row.path, row.matrix, kBlue, row.size, row.size);
      cairo_pop_group_to_source(cr);
      cairo_save(cr);
      SetCairoMatrix(cr, row.matrix);
      auto* pattern = row.gradient ? CairoAlphaRamp(row.inverted)
                                   : cairo_pattern_create_rgba(0, 0, 0, row.inverted ? 0.6 : 0.4);
      cairo_mask(cr, pattern);
      cairo_pattern_destroy(pattern);
      cairo_restore(cr);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(MaskFilterTest, MakeMatrixAndEquality) {
  EXPECT_EQ(MaskFilter::MakeShader(nullptr, true), nullptr);
  auto ramp = AlphaRamp();
  auto mask = MaskFilter::MakeShader(ramp, true);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->type(), 0);
  EXPECT_TRUE(mask->isEqual(*MaskFilter::MakeShader(ramp, true)));
  EXPECT_FALSE(mask->isEqual(*MaskFilter::MakeShader(ramp, false)));
  EXPECT_FALSE(mask->isEqual(*MaskFilter::MakeShader(Shader::MakeColorShader({0, 0, 0, 1}), true)));
  auto moved = std::dynamic_pointer_cast<ShaderMaskFilter>(mask->makeWithMatrix(Matrix::MakeTrans(5, 0)));
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(moved->inverted());
  EXPECT_NE(moved->shader(), ramp);
}

}  // namespace
}  // namespace vexa
