#pragma once

#include <cstddef>
#include <vector>

namespace vexa {

class Layer;
struct Rect;

// A property several layers may share (layer styles, filters, ...). Its setters tell the owning
// layers when a stored value changed.
class LayerProperty {
 public:
  virtual ~LayerProperty() = default;
  virtual void attachToLayer(Layer* layer);
  virtual void detachFromLayer(Layer* layer);
  const std::vector<Layer*>& owners() const { return owners_; }

 protected:
  // For changes of what the owners draw.
  void invalidateContent();
  // For changes of how the owners are composited only.
  void invalidateTransform();

  std::vector<Layer*> owners_;
};

// Rewrites the dirty rectangles in place so that no two overlap while together they still cover
// every input rectangle.
void SeparateOverlappingRects(Rect* rects, size_t count);

}  // namespace vexa
