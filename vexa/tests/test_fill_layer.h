#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/layer.h"

namespace vexa {

// A layer filling one rectangle with one colour, counting how often it records its content.
class TestFillLayer : public Layer {
 public:
  static std::shared_ptr<TestFillLayer> Make(const Rect& rect, const Color& color = Color::Black()) {
    auto layer = Adopt(new TestFillLayer());
    layer->rect_ = rect;
    layer->color_ = color;
    layer->invalidateContent();
    return layer;
  }
  void setRect(const Rect& rect) { setBox(rect, color_); }
  void setBox(const Rect& rect, const Color& color) {
    rect_ = rect;
    color_ = color;
    invalidateContent();
  }
  int recordings() const { return recordings_; }

 protected:
  void onUpdateContent(LayerRecorder* recorder) override {
    ++recordings_;
    LayerPaint paint;
    paint.color = color_;
    recorder->addRect(rect_, &paint);
  }

 private:
  Rect rect_;
  Color color_;
  int recordings_ = 0;
};

}  // namespace vexa
