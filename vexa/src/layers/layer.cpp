#include "vexa/src/layers/layer.h"

namespace vexa {

void Layer::invalidateContent() {
  if ((dirtyFlags_ & kContentDirty) != 0) return;
  dirtyFlags_ |= kContentDirty | kContourDirty;
  invalidate();
}

void Layer::invalidate() {
  for (Layer* layer = this; layer != nullptr; layer = layer->parent_) {
    if ((layer->dirtyFlags_ & kDirty) != 0) return;
    layer->dirtyFlags_ |= kDirty;
    if (layer->root_ != nullptr) layer->root_->onLayerInvalidated(layer);
  }
}

void RootLayer::onLayerInvalidated(Layer*) {
  needsRedraw_ = true;
}

}  // namespace vexa
