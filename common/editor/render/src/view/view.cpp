#include "render/src/view/view.h"

#include <algorithm>

namespace render {

void View::setAlpha(float alpha) {
  recording_.alpha = alpha;
  ++recording_.alphaCalls;
}

void View::setHidden(bool hidden) {
  hidden_ = hidden;
  ++recording_.hiddenCalls;
}

void View::setPassThroughBackground(bool on) {
  recording_.passThroughBackground = on;
  ++recording_.passThroughCalls;
}

void View::setBlendMode(vexa::BlendMode mode) {
  recording_.blendMode = mode;
  ++recording_.blendModeCalls;
}

void View::setLayerStyles(Styles styles) {
  recording_.layerStyles = std::move(styles);
  ++recording_.layerStylesCalls;
}

void View::setLayerFilters(Filters filters) {
  recording_.layerFilters = std::move(filters);
  ++recording_.layerFiltersCalls;
}

void View::setContents(Contents contents) {
  recording_.contents = std::move(contents);
  ++recording_.contentsCalls;
}

void View::setTransform3D(const vexa::Matrix3D& transform) {
  recording_.transform3D = transform;
  ++recording_.transform3DCalls;
}

void View::updateMaskType() {
  recording_.maskType = maskType();
  ++recording_.maskTypeCalls;
}

void View::update(bool, bool) {}

void View::addSubview(const std::shared_ptr<View>& view) {
  if (!view || view.get() == this) return;
  view->removeFromParent();
  view->parent_ = weak_from_this();
  subviews_.push_back(view);
  hierarchyDirty_ = true;
}

void View::removeFromParent() {
  std::shared_ptr<View> parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }),
             list.end());
  parent->hierarchyDirty_ = true;
}

void View::markNeedsUpdate(bool needs) {
  needsUpdate_ = needs;
  if (!needs) return;
  for (std::shared_ptr<View> p = parent(); p; p = p->parent()) p->needsUpdate_ = true;
}

void View::updateLayerHierarchy() {
  if (!hierarchyDirty_) return;
  hierarchyDirty_ = false;
  ++recording_.hierarchyRebuilds;
}

}  // namespace render
