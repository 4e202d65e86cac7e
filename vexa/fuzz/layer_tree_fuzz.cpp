// Layer trees are driven by files (LYRX documents build and animate them): any sequence of tree
// operations, setters and bounds updates must keep the parent, root and mask-owner links
// consistent and must never recurse without end, crash or hit undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/background_blur_style.h"
#include "vexa/src/layers/blur_filter.h"
#include "vexa/src/layers/drop_shadow_style.h"
#include "vexa/src/layers/inner_shadow_style.h"
#include "vexa/src/layers/layer.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return offset_ >= size_; }
  uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  float number() {
    float value = 0;
    if (offset_ + sizeof(float) <= size_) {
      std::memcpy(&value, data_ + offset_, sizeof(float));
      offset_ += sizeof(float);
    } else {
      offset_ = size_;
    }
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

class BoxLayer : public vexa::Layer {
 public:
  static std::shared_ptr<BoxLayer> Make() { return Adopt(new BoxLayer()); }
  void setBox(const vexa::Rect& rect) {
    rect_ = rect;
    invalidateContent();
  }

 protected:
  void onUpdateContent(vexa::LayerRecorder* recorder) override {
    vexa::LayerPaint paint;
    recorder->addRect(rect_, &paint);
  }

 private:
  vexa::Rect rect_ = vexa::Rect::MakeWH(10, 10);
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Walks a subtree through child and mask links; a depth beyond the number of layers means a cycle.
void CheckLinks(const vexa::Layer* layer, const vexa::RootLayer* root, int depth, int limit) {
  Check(depth <= limit);
  Check(layer->root() == root);
  for (const auto& child : layer->children()) {
    Check(child->parent() == layer);
    CheckLinks(child.get(), root, depth + 1, limit);
  }
  if (layer->mask() != nullptr) {
    Check(layer->mask()->maskOwner() == layer);
    CheckLinks(layer->mask().get(), layer->mask()->root(), depth + 1, limit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  auto root = vexa::RootLayer::Make();
  constexpr int kLayers = 8;
  std::vector<std::shared_ptr<BoxLayer>> layers;
  for (int i = 0; i < kLayers; ++i) layers.push_back(BoxLayer::Make());
  int steps = 0;
  while (!in.done() && steps++ < 256) {
    uint8_t op = in.byte();
    auto& a = layers[in.byte() % kLayers];
    auto& b = layers[in.byte() % kLayers];
    // The top sixteen operation codes set effects and draw; the others edit the tree.
    if (op >= 240) {
      switch (op - 240) {
        case 0:
          a->setFilters({vexa::BlurFilter::Make(in.number(), in.number())});
          break;
        case 1:
          a->setFilters({});
          a->setLayerStyles({});
          break;
        case 2:
          a->setLayerStyles({vexa::DropShadowStyle::Make(in.number(), in.number(), in.number(), in.number(),
                                                         {0, 0, 0, 0.5f}, in.byte() % 2)});
          break;
        case 3: {
          auto style = vexa::InnerShadowStyle::Make(in.number(), in.number(), in.number(), in.number(),
                                                    {0, 0, 0, 0.5f});
          style->setSpread(in.number());
          a->setLayerStyles({style});
          break;
        }
        case 4:
          a->setLayerStyles({vexa::BackgroundBlurStyle::Make(in.number(), in.number())});
          break;
        case 5:
          a->setMaskType(in.byte());
          break;
        case 6:
          a->setGroupOpacity(in.byte() % 2);
          a->setPassThroughBackground(in.byte() % 2);
          break;
        default: {
          // Recorded, so the drawing runs without a GPU.
          vexa::PictureRecorder recorder;
          vexa::Canvas* canvas = recorder.beginRecording();
          canvas->clipRect(vexa::Rect::MakeWH(64, 64));
          canvas->scale(in.number(), in.number());
          a->draw(canvas, in.number(), static_cast<vexa::BlendMode>(in.byte() % 30));
          recorder.finishRecordingAsPicture();
          break;
        }
      }
      op = 14;  // then update the tree's bounds
    }
    switch (op % 16) {
      case 0:
        a->addChild(b);
        break;
      case 1:
        a->addChildAt(b, static_cast<int8_t>(in.byte()));
        break;
      case 2:
        a->setMask(in.byte() % 4 == 0 ? nullptr : b);
        break;
      case 3:
        a->removeFromParent();
        break;
      case 4:
        a->setChildren({b, layers[in.byte() % kLayers], layers[in.byte() % kLayers]});
        break;
      case 5:
        root->addChild(a);
        break;
      case 6:
        if (!a->children().empty()) a->replaceChild(a->children()[in.byte() % a->children().size()], b);
        break;
      case 7:
        a->removeChildren(static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte()));
        break;
      case 8:
        a->setAlpha(in.number());
        break;
      case 9: {
        const float v[6] = {in.number(), in.number(), in.number(), in.number(), in.number(), in.number()};
        a->setMatrix(vexa::Matrix::MakeAll(v[0], v[1], v[2], v[3], v[4], v[5], 0, 0, 1));
        break;
      }
      case 10: {
        vexa::Matrix3D m;
        for (int i = 0; i < 4; ++i) m.setRowColumn(in.byte() % 4, in.byte() % 4, in.number());
        a->setMatrix3D(m);
        break;
      }
      case 11:
        a->setScrollRect(vexa::Rect::MakeLTRB(in.number(), in.number(), in.number(), in.number()));
        break;
      case 12:
        a->setVisible(in.byte() % 2);
        a->setPreserve3D(in.byte() % 2);
        a->setBlendMode(static_cast<vexa::BlendMode>(in.byte() % 30));
        break;
      case 13:
        a->setBox(vexa::Rect::MakeLTRB(in.number(), in.number(), in.number(), in.number()));
        break;
      case 14:
        root->updateDirtyRegions();
        break;
      case 15:
        a->getBounds(b.get(), in.byte() % 2);
        a->getRelativeMatrix(b.get());
        a->setPosition({in.number(), in.number()});
        break;
    }
    CheckLinks(root.get(), root.get(), 0, 2 * kLayers + 1);
    for (const auto& layer : layers) {
      if (layer->parent() == nullptr && layer->maskOwner() == nullptr)
        CheckLinks(layer.get(), nullptr, 0, 2 * kLayers + 1);
      if (layer->maskOwner() != nullptr) Check(layer->maskOwner()->mask() == layer);
      layer->getBounds(nullptr, false);
    }
  }
  root->updateDirtyRegions();
  return 0;
}
