#pragma once

#include <cstdint>

namespace vexa {

class RootLayer;

// A node of the layer tree, as far as invalidation goes: a parent, the root it belongs to and the
// dirty flags the next redraw reads.
class Layer {
 public:
  static constexpr uint8_t kContentDirty = 0x01;
  static constexpr uint8_t kContourDirty = 0x02;
  static constexpr uint8_t kDirty = 0x08;

  virtual ~Layer() = default;

  // Marks the content out of date (once until the next redraw) and the way up to the root dirty.
  void invalidateContent();
  // From this layer up its parents, marks each layer dirty and tells its root, stopping at the
  // first layer already marked.
  void invalidate();

  void setParent(Layer* parent) { parent_ = parent; }
  Layer* parent() const { return parent_; }
  void setRoot(RootLayer* root) { root_ = root; }
  RootLayer* root() const { return root_; }
  uint8_t dirtyFlags() const { return dirtyFlags_; }
  void clearDirtyFlags() { dirtyFlags_ = 0; }

 private:
  Layer* parent_ = nullptr;
  RootLayer* root_ = nullptr;
  uint8_t dirtyFlags_ = 0;
};

// The top of a layer tree: told when a layer below it becomes dirty, so that it redraws.
class RootLayer : public Layer {
 public:
  void onLayerInvalidated(Layer* layer);
  bool needsRedraw() const { return needsRedraw_; }
  void clearRedraw() { needsRedraw_ = false; }

 private:
  bool needsRedraw_ = false;
};

}  // namespace vexa
