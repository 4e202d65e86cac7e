#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {
namespace {

constexpr Color kTeal = {0.1f, 0.6f, 0.5f, 1};
constexpr Color kOrange = {0.9f, 0.5f, 0.1f, 1};

Path Circle() {
  Path path;
  path.addOval(Rect::MakeLTRB(16, 16, 48, 48));
  return path;
}

void CairoSource(cairo_t* cr, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, 1);
}

// A stroke of width w along the circle, centred or only its inner or outer half (cairo: twice the
// width, clipped to the inside or outside of the outline).
void CairoAlignedStroke(cairo_t* cr, float width, StrokeAlign align) {
  cairo_save(cr);
  if (align != StrokeAlign::Center) {
    AppendCairoPath(cr, Circle());
    if (align == StrokeAlign::Outside) {
      cairo_rectangle(cr, 0, 0, 64, 64);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_clip(cr);
    width *= 2;
  }
  cairo_new_path(cr);
  AppendCairoPath(cr, Circle());
  cairo_set_line_width(cr, width);
  CairoSource(cr, kTeal);
  cairo_stroke(cr);
  cairo_restore(cr);
}

struct ContentRow {
  std::string name;
  std::function<std::unique_ptr<LayerContent>()> make;
  std::function<void(cairo_t*)> cairo;
};

// Contents recorded by the layer recorder and drawn through a canvas on the GPU, below and above
// the children, against cairo.
TEST(LayerContentGPUTest, ContentsDrawnThroughACanvasMatchCairo) {
  LayerPaint teal;
  teal.color = kTeal;
  LayerPaint orangeAbove;
  orangeAbove.color = kOrange;
  orangeAbove.placement = LayerPlacement::Foreground;
  std::vector<ContentRow> rows;
  rows.push_back({"rectangles below and a rounded rectangle above",
                  [=] {
                    LayerRecorder recorder;
                    for (int i = 0; i < 4; ++i)
                      recorder.addRect(Rect::MakeXYWH(4 + 14.0f * i, 6, 10, 20), &teal);
                    RRect rRect;
                    rRect.setRectXY(Rect::MakeLTRB(10, 30, 54, 58), 8, 8);
                    recorder.addRRect(rRect, &orangeAbove);
                    return recorder.finishRecording();
                  },
                  [](cairo_t* cr) {
                    CairoSource(cr, kTeal);
                    for (int i = 0; i < 4; ++i) cairo_rectangle(cr, 4 + 14 * i, 6, 10, 20);
                    cairo_fill(cr);
                    RRect rRect;
                    rRect.setRectXY(Rect::MakeLTRB(10, 30, 54, 58), 8, 8);
                    Path path;
                    path.addRoundRect(rRect);
                    AppendCairoPath(cr, path);
                    CairoSource(cr, kOrange);
                    cairo_fill(cr);
                  }});
  for (auto align : {StrokeAlign::Center, StrokeAlign::Inside, StrokeAlign::Outside}) {
    LayerPaint stroke = teal;
    stroke.style = 1;
    stroke.stroke = Stroke(6, LineCap::Butt, LineJoin::Round);
    stroke.strokeAlign = align;
    rows.push_back({"circle stroked, alignment " + std::to_string(static_cast<int>(align)),
                    [=] {
                      LayerRecorder recorder;
                      recorder.addShape(Shape::MakeFrom(Circle()), &stroke);
                      return recorder.finishRecording();
                    },
                    [=](cairo_t* cr) { CairoAlignedStroke(cr, 6, align); }});
  }
  rows.push_back({"a path under the recorder's matrix",
                  [=] {
                    LayerRecorder recorder;
                    recorder.setMatrix(Matrix::MakeTrans(6, -4));
                    Path triangle;
                    triangle.moveTo(10, 20);
                    triangle.lineTo(50, 24);
                    triangle.lineTo(24, 56);
                    triangle.close();
                    recorder.addPath(triangle, &teal);
                    return recorder.finishRecording();
                  },
                  [](cairo_t* cr) {
                    cairo_move_to(cr, 16, 16);
                    cairo_line_to(cr, 56, 20);
                    cairo_line_to(cr, 30, 52);
                    cairo_close_path(cr);
                    CairoSource(cr, kTeal);
                    cairo_fill(cr);
                  }});
  for (const auto& row : rows) {
    GPUCase gpuCase;
    gpuCase.name = "layer content " + row.name;
    gpuCase.edgeBand = 1;
    gpuCase.edgeTolerance = 128;
    gpuCase.drawGPU = [&row](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      auto content = row.make();
      ASSERT_NE(content, nullptr);
      RenderContext backend(target, 0, true, nullptr, nullptr);
      Canvas canvas(&backend);
      if (content->drawDefault(&canvas, 1, true)) content->drawForeground(&canvas, 1, true);
      backend.flush();
    };
    gpuCase.drawCairo = row.cairo;
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

}  // namespace
}  // namespace vexa
