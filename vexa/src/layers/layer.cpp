#include "vexa/src/layers/layer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/layer_raster_cache.h"
#include "vexa/src/layers/layer_style.h"
#include "vexa/src/layers/region_transformer.h"

namespace vexa {

namespace {

std::atomic<bool> defaultGroupOpacity{false};

constexpr float kPositionTolerance = 1.0f / 4096;

// Row 2 becomes (0, 0, 1, 0): nothing below keeps a depth of its own.
void Flatten(Matrix3D& matrix) {
  matrix.setRow(2, {0, 0, 1, 0});
}

Matrix3D FromMatrix(const Matrix& m) {
  Matrix3D result;
  result.setRowColumn(0, 0, m.getScaleX());
  result.setRowColumn(0, 1, m.getSkewX());
  result.setRowColumn(0, 3, m.getTranslateX());
  result.setRowColumn(1, 0, m.getSkewY());
  result.setRowColumn(1, 1, m.getScaleY());
  result.setRowColumn(1, 3, m.getTranslateY());
  result.setRowColumn(3, 0, m.getPersp0());
  result.setRowColumn(3, 1, m.getPersp1());
  result.setRowColumn(3, 3, m.getPersp2());
  return result;
}

template <typename T>
bool SamePointers(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

float LargestOutset(const Rect& rect) {
  return std::max(std::max(-rect.left, -rect.top), std::max(rect.right, rect.bottom));
}

}  // namespace

// --- making and destroying ----------------------------------------------------------------------

std::shared_ptr<Layer> Layer::Make() {
  return Adopt(new Layer());
}

void Layer::SetDefaultGroupOpacity(bool value) {
  defaultGroupOpacity.exchange(value);
}

bool Layer::DefaultGroupOpacity() {
  return defaultGroupOpacity.load();
}

Layer::Layer() : groupOpacity_(defaultGroupOpacity.load()) {}

Layer::~Layer() {
  for (const auto& filter : filters_) filter->detachFromLayer(this);
  for (const auto& style : layerStyles_) style->detachFromLayer(this);
  if (mask_ != nullptr) mask_->maskOwner_ = nullptr;
  removeChildren(0, std::numeric_limits<int>::max());
}

void Layer::onUpdateContent(LayerRecorder*) {}

// --- setters ------------------------------------------------------------------------------------

void Layer::setAlpha(float alpha) {
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  invalidateTransform();
}

void Layer::setBlendMode(BlendMode mode) {
  if (blendMode_ == mode) return;
  blendMode_ = mode;
  invalidateTransform();
}

void Layer::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  invalidateTransform();
}

void Layer::setEdgeAntialiasing(bool value) {
  if (edgeAntialiasing_ == value) return;
  edgeAntialiasing_ = value;
  invalidateTransform();
}

void Layer::setGroupOpacity(bool value) {
  if (groupOpacity_ == value) return;
  groupOpacity_ = value;
  invalidateTransform();
}

void Layer::setPassThroughBackground(bool value) {
  if (passThroughBackground_ == value) return;
  passThroughBackground_ = value;
  invalidateTransform();
}

void Layer::setPreserve3D(bool value) {
  if (preserve3D_ == value) return;
  preserve3D_ = value;
  invalidateTransform();
}

void Layer::setMaskType(int type) {
  const uint8_t stored = static_cast<uint8_t>(type & 7);
  if (maskType_ == stored) return;
  maskType_ = stored;
  if (mask_ != nullptr) invalidateTransform();
}

Matrix Layer::matrix() const {
  if (!matrixIs2D_) return Matrix::I();
  return matrix3D_.asAffineMatrix();
}

void Layer::setMatrix(const Matrix& matrix) {
  const Matrix3D converted = FromMatrix(matrix);
  if (converted == matrix3D_) return;
  matrix3D_ = converted;
  matrixIs2D_ = true;
  invalidateTransform();
}

void Layer::setMatrix3D(const Matrix3D& matrix) {
  if (matrix == matrix3D_) return;
  matrix3D_ = matrix;
  matrixIs2D_ = matrix.isAffine2D();
  invalidateTransform();
}

void Layer::setPosition(const Point& position) {
  if (matrixIs2D_) {
    if (matrix3D_.getTranslateX() == position.x && matrix3D_.getTranslateY() == position.y) return;
    matrix3D_.setRowColumn(0, 3, position.x);
    matrix3D_.setRowColumn(1, 3, position.y);
  } else {
    const Point3 mapped = matrix3D_.mapPoint(0, 0, 0);
    if (std::fabs(mapped.x - position.x) <= kPositionTolerance &&
        std::fabs(mapped.y - position.y) <= kPositionTolerance) {
      return;
    }
    matrix3D_.postTranslate(position.x - mapped.x, position.y - mapped.y, 0);
  }
  invalidateTransform();
}

Matrix3D Layer::getMatrixWithScrollRect() const {
  Matrix3D result = matrix3D_;
  if (scrollRect_ != nullptr) result.preTranslate(-scrollRect_->left, -scrollRect_->top, 0);
  return result;
}

void Layer::setScrollRect(const Rect& rect) {
  const bool empty = rect.isEmpty();
  if (scrollRect_ != nullptr) {
    if (*scrollRect_ == rect) return;
    if (empty) {
      scrollRect_.reset();
    } else {
      *scrollRect_ = rect;
    }
  } else {
    if (empty) return;
    scrollRect_ = std::make_unique<Rect>(rect);
  }
  invalidateTransform();
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
  if (mask.get() == this || mask == mask_) return;
  if (mask != nullptr && mask->containsThroughLinks(this)) {
    PrintError("setMask() The mask layer already contains the layer.");
    return;
  }
  if (mask != nullptr && mask->maskOwner_ != nullptr) {
    mask->maskOwner_->setMask(nullptr);
    mask->maskOwner_ = nullptr;
  }
  if (mask_ != nullptr) {
    mask_->maskOwner_ = nullptr;
    mask_->invalidateTransform();
  }
  mask_ = std::move(mask);
  if (mask_ != nullptr) {
    mask_->maskOwner_ = this;
    mask_->invalidateTransform();
  }
  invalidateTransform();
}

void Layer::dropBoundsCaches() {
  unchangedSinceRender_ = false;
  localBounds_.reset();
  rasterCache_.reset();
}

void Layer::setFilters(std::vector<std::shared_ptr<LayerFilter>> filters) {
  if (SamePointers(filters, filters_)) return;
  for (const auto& filter : filters_) filter->detachFromLayer(this);
  filters_.clear();
  for (auto& filter : filters) {
    if (filter == nullptr) continue;
    filter->attachToLayer(this);
    filters_.push_back(std::move(filter));
  }
  dropBoundsCaches();
  invalidateTransform();
}

bool Layer::stylesReadContour() const {
  for (const auto& style : layerStyles_) {
    if (style->contentSourceType() == 1) return true;
  }
  return false;
}

void Layer::setLayerStyles(std::vector<std::shared_ptr<LayerStyle>> styles) {
  if (SamePointers(styles, layerStyles_)) return;
  const bool readContour = stylesReadContour();
  for (const auto& style : layerStyles_) style->detachFromLayer(this);
  layerStyles_.clear();
  for (auto& style : styles) {
    if (style == nullptr) continue;
    style->attachToLayer(this);
    layerStyles_.push_back(std::move(style));
  }
  if (readContour != stylesReadContour()) invalidateContent();
  dropBoundsCaches();
  invalidateTransform();
}

// --- invalidation -------------------------------------------------------------------------------

void Layer::markDirty() {
  if (parent_ != nullptr) parent_->invalidateDescendants();
  for (Layer* owner = maskOwner_; owner != nullptr && !owner->dirtyTransform_; owner = owner->maskOwner_) {
    owner->dirtyTransform_ = true;
    if (owner->parent_ != nullptr) owner->parent_->invalidateDescendants();
  }
}

void Layer::invalidateTransform() {
  if (dirtyTransform_) return;
  dirtyTransform_ = true;
  markDirty();
}

void Layer::invalidateDescendants() {
  if (dirtyDescendants_) return;
  dirtyDescendants_ = true;
  dropBoundsCaches();
  markDirty();
}

void Layer::invalidateContent() {
  if (dirtyContent_) return;
  dirtyContent_ = true;
  dirtyContentBounds_ = true;
  invalidateDescendants();
}

std::shared_ptr<LayerContent> Layer::getContent() {
  if (!dirtyContent_) return content_;
  LayerRecorder recorder;
  onUpdateContent(&recorder);
  content_ = recorder.finishRecording();
  dirtyContent_ = false;
  return content_;
}

// --- tree operations ----------------------------------------------------------------------------

void Layer::attachToRoot(RootLayer* root) {
  root_ = root;
  for (const auto& child : children_) child->attachToRoot(root);
}

void Layer::detachFromRoot() {
  root_ = nullptr;
  for (const auto& child : children_) child->detachFromRoot();
}

bool Layer::isAncestorOf(const Layer* layer) const {
  for (const Layer* p = layer->parent_; p != nullptr; p = p->parent_) {
    if (p == this) return true;
  }
  return false;
}

bool Layer::containsThroughLinks(const Layer* layer) const {
  // Walks up from `layer` through parent and mask-owner links; a layer has at most one of each,
  // and the links already present never close a cycle, so the walk ends.
  std::vector<const Layer*> pending = {layer};
  std::unordered_set<const Layer*> seen;
  while (!pending.empty()) {
    const Layer* current = pending.back();
    pending.pop_back();
    if (current == this) return true;
    if (!seen.insert(current).second) continue;
    if (current->parent_ != nullptr) pending.push_back(current->parent_);
    if (current->maskOwner_ != nullptr) pending.push_back(current->maskOwner_);
  }
  return false;
}

const char* Layer::refuseChild(const Layer* child, const char* method) const {
  const bool children = method[0] == 's';
  if (child == this) {
    return children ? "setChildren() The child is the same as the parent."
                    : "addChildAt() The child is the same as the parent.";
  }
  if (child->isAncestorOf(this)) {
    return children ? "setChildren() The child is already a parent of the parent."
                    : "addChildAt() The child is already a parent of the parent.";
  }
  if (child->root_ == child) return "A root layer cannot be added as a child to another layer.";
  // Through a mask link the child may hold this layer as well: a mask of this layer or of an
  // ancestor cannot go below it.
  if (child->containsThroughLinks(this)) {
    return children ? "setChildren() The child already contains the parent through a mask."
                    : "addChildAt() The child already contains the parent through a mask.";
  }
  return nullptr;
}

bool Layer::addChild(std::shared_ptr<Layer> child) {
  if (child == nullptr) return false;
  int index = static_cast<int>(children_.size());
  if (child->parent_ == this) --index;
  return addChildAt(std::move(child), index);
}

bool Layer::addChildAt(std::shared_ptr<Layer> child, int index) {
  if (child == nullptr) return false;
  if (const char* message = refuseChild(child.get(), "addChildAt")) {
    PrintError("%s", message);
    return false;
  }
  if (child->parent_ == this) return setChildIndex(child, index);
  if (child->parent_ != nullptr) {
    Layer* oldParent = child->parent_;
    oldParent->removeChildAt(oldParent->getChildIndex(child));
  }
  index = std::clamp(index, 0, static_cast<int>(children_.size()));
  Layer* raw = child.get();
  children_.insert(children_.begin() + index, std::move(child));
  raw->parent_ = this;
  raw->attachToRoot(root_);
  raw->invalidateTransform();
  invalidateDescendants();
  return true;
}

bool Layer::setChildIndex(const std::shared_ptr<Layer>& child, int index) {
  const int count = static_cast<int>(children_.size());
  if (index < 0 || index >= count) index = count - 1;
  const int current = getChildIndex(child);
  if (current < 0) {
    PrintError("The supplied layer must be a child layer of the caller.");
    return false;
  }
  if (current == index) return true;
  std::shared_ptr<Layer> held = children_[current];
  children_.erase(children_.begin() + current);
  children_.insert(children_.begin() + index, held);
  if (root_ != nullptr) {
    root_->invalidateRect(held->renderBounds_);
    held->renderBounds_.setEmpty();
  }
  held->invalidateTransform();
  invalidateDescendants();
  return true;
}

int Layer::getChildIndex(const std::shared_ptr<Layer>& child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i] == child) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<Layer> Layer::removeChildAt(int index) {
  if (index < 0 || index >= static_cast<int>(children_.size())) {
    PrintError("The supplied index is out of bounds.");
    return nullptr;
  }
  std::shared_ptr<Layer> child = children_[index];
  child->parent_ = nullptr;
  child->detachFromRoot();
  children_.erase(children_.begin() + index);
  if (root_ != nullptr) {
    root_->invalidateRect(child->renderBounds_);
    child->renderBounds_.setEmpty();
  }
  invalidateDescendants();
  return child;
}

void Layer::removeFromParent() {
  if (parent_ == nullptr) return;
  auto self = shared();
  parent_->removeChildAt(parent_->getChildIndex(self));
}

void Layer::removeChildren(int beginIndex, int endIndex) {
  const int count = static_cast<int>(children_.size());
  if (count == 0) return;
  if (beginIndex < 0 || beginIndex >= count) {
    PrintError("The supplied beginIndex is out of bounds.");
    return;
  }
  const int last = (endIndex >= 0 && endIndex < count) ? endIndex : count - 1;
  if (last < beginIndex) return;
  for (int i = last; i >= beginIndex; --i) removeChildAt(i);
}

bool Layer::replaceChild(const std::shared_ptr<Layer>& oldChild, std::shared_ptr<Layer> newChild) {
  const int index = getChildIndex(oldChild);
  if (index < 0) {
    PrintError("The supplied layer must be a child layer of the caller.");
    return false;
  }
  std::shared_ptr<Layer> held = oldChild;
  if (!addChildAt(std::move(newChild), index)) return false;
  if (held->parent_ != nullptr) {
    Layer* holder = held->parent_;
    holder->removeChildAt(holder->getChildIndex(held));
  }
  invalidateDescendants();
  return true;
}

void Layer::setChildren(std::vector<std::shared_ptr<Layer>> list) {
  // 1. The entries that may go below this layer, first occurrence first.
  std::vector<std::shared_ptr<Layer>> next;
  std::unordered_map<const Layer*, int> newPositions;
  for (auto& entry : list) {
    if (entry == nullptr || newPositions.count(entry.get()) != 0) continue;
    if (const char* message = refuseChild(entry.get(), "setChildren")) {
      PrintError("%s", message);
      continue;
    }
    newPositions.emplace(entry.get(), static_cast<int>(next.size()));
    next.push_back(std::move(entry));
  }
  // 2. Nothing changes.
  if (SamePointers(next, children_)) return;

  // 3. Children that stay, and children that leave.
  std::vector<std::shared_ptr<Layer>> toMark;
  std::vector<Layer*> staying;
  std::vector<int> stayingPositions;
  for (const auto& child : children_) {
    auto found = newPositions.find(child.get());
    if (found != newPositions.end()) {
      staying.push_back(child.get());
      stayingPositions.push_back(found->second);
      continue;
    }
    child->parent_ = nullptr;
    child->detachFromRoot();
    if (root_ != nullptr) {
      root_->invalidateRect(child->renderBounds_);
      child->renderBounds_.setEmpty();
    }
    toMark.push_back(child);
  }

  // 4. The staying children outside the longest increasing run of new positions moved.
  if (!staying.empty()) {
    const size_t n = staying.size();
    std::vector<int> tailPosition;  // smallest last position of a run of each length
    std::vector<size_t> tailIndex;  // the staying child holding it
    std::vector<int> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
      const int position = stayingPositions[i];
      const size_t length =
          std::lower_bound(tailPosition.begin(), tailPosition.end(), position) - tailPosition.begin();
      if (length > 0) previous[i] = static_cast<int>(tailIndex[length - 1]);
      if (length == tailPosition.size()) {
        tailPosition.push_back(position);
        tailIndex.push_back(i);
      } else {
        tailPosition[length] = position;
        tailIndex[length] = i;
      }
    }
    std::vector<bool> inRun(n, false);
    for (int i = static_cast<int>(tailIndex.back()); i >= 0; i = previous[i]) inRun[i] = true;
    for (size_t i = 0; i < n; ++i) {
      if (!inRun[i]) toMark.push_back(next[stayingPositions[i]]);
    }
  }

  // 5. New children leave their old parents.
  std::vector<std::shared_ptr<Layer>> added;
  for (const auto& layer : next) {
    if (layer->parent_ == this) continue;
    if (layer->parent_ != nullptr) {
      Layer* oldParent = layer->parent_;
      oldParent->removeChildAt(oldParent->getChildIndex(layer));
    }
    added.push_back(layer);
  }
  // 6, 7. The new list takes over.
  children_ = std::move(next);
  for (const auto& layer : added) {
    layer->parent_ = this;
    layer->attachToRoot(root_);
    toMark.push_back(layer);
  }
  // 8.
  for (const auto& layer : toMark) layer->invalidateTransform();
  invalidateDescendants();
}

// --- bounds -------------------------------------------------------------------------------------

bool Layer::hasActiveMask() const {
  return mask_ != nullptr && mask_->root_ == root_ && mask_->visible_;
}

bool Layer::maskLimitsBounds() const {
  // An inverse mask shows the layer outside the mask's bounds.
  return hasActiveMask() && (maskType_ < 3 || maskType_ > 5);
}

bool Layer::canPreserve3D() const {
  return preserve3D_ && filters_.empty() && layerStyles_.empty() && !hasActiveMask() &&
         scrollRect_ == nullptr;
}

Matrix3D Layer::getGlobalMatrix3D() const {
  Matrix3D global;
  for (const Layer* layer = this; layer->parent_ != nullptr; layer = layer->parent_) {
    Matrix3D local;
    if (!layer->canPreserve3D()) {
      Flatten(global);
      local = layer->getMatrixWithScrollRect();
    } else {
      local = layer->matrix3D_;
    }
    global.setConcat(local, global);
  }
  return global;
}

Matrix3D Layer::getRelativeMatrix3D(const Layer* target) const {
  if (target == nullptr || target == this) return Matrix3D();
  Matrix3D inverse;
  if (!target->getGlobalMatrix3D().invert(&inverse)) return Matrix3D();
  Matrix3D result;
  result.setConcat(inverse, getGlobalMatrix3D());
  return result;
}

Matrix Layer::getRelativeMatrix(const Layer* target) const {
  return getRelativeMatrix3D(target).asMatrix();
}

Rect Layer::getBounds(const Layer* target, bool computeTightBounds) {
  return getBoundsInternal(getRelativeMatrix3D(target), computeTightBounds);
}

Rect Layer::getBoundsInternal(const Matrix3D& matrix, bool computeTightBounds) {
  if (!computeTightBounds && !dirtyDescendants_ && !canPreserve3D()) {
    if (localBounds_ == nullptr) {
      localBounds_ = std::make_unique<Rect>(computeBounds(Matrix3D(), false, false));
    }
    return matrix.mapRect(*localBounds_);
  }
  return computeBounds(matrix, computeTightBounds, false);
}

Rect Layer::computeBounds(const Matrix3D& matrix, bool computeTightBounds, bool excludeEffects,
                          bool excludeFilters) {
  const bool effects = !excludeEffects && (!layerStyles_.empty() || !filters_.empty());
  const bool matrixIs2D = matrix.isAffine2D();
  const bool preserve = canPreserve3D();
  const bool direct = preserve || (!effects && matrixIs2D);
  const Matrix3D placement = direct ? matrix : Matrix3D();
  const bool placementIs2D = placement.isAffine2D();

  Rect bounds = Rect::MakeEmpty();
  if (auto content = getContent()) {
    const bool contour = !excludeEffects && stylesReadContour();
    const Rect contentBounds = content->getBounds(contour);
    if (matrixIs2D || !HasCornerBehindViewer(contentBounds, matrix)) {
      if (!computeTightBounds) {
        bounds.join(placement.mapRect(contentBounds));
      } else if (placementIs2D) {
        bounds.join(content->getTightBounds(placement.asMatrix(), contour));
      } else {
        bounds.join(placement.mapRect(content->getTightBounds(Matrix::I(), contour)));
      }
    }
  }

  for (const auto& child : children_) {
    if (!child->visible_ || child->maskOwner_ != nullptr) continue;
    Matrix3D childMatrix = child->getMatrixWithScrollRect();
    if (!preserve) Flatten(childMatrix);
    childMatrix.setConcat(placement, childMatrix);
    Rect childBounds = child->getBoundsInternal(childMatrix, computeTightBounds);
    if (child->scrollRect_ != nullptr) {
      if (!childBounds.intersect(childMatrix.mapRect(*child->scrollRect_))) continue;
    }
    if (child->maskLimitsBounds()) {
      Matrix3D maskMatrix;
      maskMatrix.setConcat(childMatrix, child->mask_->getRelativeMatrix3D(child.get()));
      const Rect maskBounds = child->mask_->getBoundsInternal(maskMatrix, computeTightBounds);
      if (!childBounds.intersect(maskBounds)) continue;
    }
    bounds.join(childBounds);
  }

  if (effects) {
    const Rect source = bounds;
    for (const auto& style : layerStyles_) bounds.join(style->filterBounds(source, 1.0f));
    if (!excludeFilters) {
      for (const auto& filter : filters_) bounds = filter->filterBounds(bounds, 1.0f);
    }
  }

  if (!direct) {
    if (!matrixIs2D && HasCornerBehindViewer(bounds, matrix)) return Rect::MakeEmpty();
    return matrix.mapRect(bounds);
  }
  return bounds;
}

// --- render bounds ------------------------------------------------------------------------------

void Layer::propagateBackground() {
  for (Layer* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->parent_) {
    bool changed = false;
    if (maxBackgroundOutset_ > ancestor->maxBackgroundOutset_) {
      ancestor->maxBackgroundOutset_ = maxBackgroundOutset_;
      changed = true;
    }
    if (minBackgroundOutset_ < ancestor->minBackgroundOutset_) {
      ancestor->minBackgroundOutset_ = minBackgroundOutset_;
      changed = true;
    }
    if (readsBackground_ && !ancestor->readsBackground_) {
      ancestor->readsBackground_ = true;
      changed = true;
    }
    if (!changed) return;
  }
}

void Layer::updateRenderBounds(std::shared_ptr<RegionTransformer> transformer, bool forced) {
  if (!forced && !dirtyDescendants_) {
    if (maxBackgroundOutset_ > 0 || readsBackground_) propagateBackground();
    if (root_ != nullptr && !root_->dirtyRects().empty()) updateBackgroundRegions(transformer);
    return;
  }
  maxBackgroundOutset_ = 0;
  minBackgroundOutset_ = std::numeric_limits<float>::max();

  float scale = 1.0f;
  if (!layerStyles_.empty() || !filters_.empty()) {
    scale = transformer != nullptr ? transformer->getMaxScale() : 1.0f;
    transformer = RegionTransformer::MakeFromFilters(filters_, 1.0f, std::move(transformer));
    transformer = RegionTransformer::MakeFromStyles(layerStyles_, 1.0f, std::move(transformer));
  }
  bool readsBackdrop = false;
  for (const auto& style : layerStyles_) {
    if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) != 0) readsBackdrop = true;
  }
  std::vector<Rect> backgroundDirt;
  if (readsBackdrop && root_ != nullptr) backgroundDirt = root_->dirtyRects();

  auto content = getContent();
  const bool contour = stylesReadContour();
  if (dirtyContentBounds_ || (forced && (content != nullptr || contour))) {
    if (contentBounds_ != nullptr) {
      if (root_ != nullptr) root_->invalidateRect(*contentBounds_);
    } else {
      contentBounds_ = std::make_unique<Rect>();
    }
    *contentBounds_ = content != nullptr ? content->getBounds(contour) : Rect::MakeEmpty();
    if (transformer != nullptr && !contentBounds_->isEmpty()) transformer->transform(*contentBounds_);
    if (root_ != nullptr) root_->invalidateRect(*contentBounds_);
    dirtyContentBounds_ = false;
  }
  renderBounds_ = contentBounds_ != nullptr ? *contentBounds_ : Rect::MakeEmpty();

  const bool preserve = canPreserve3D();
  for (const auto& child : children_) {
    auto hide = [&]() {
      if (child->dirtyTransform_) {
        if (root_ != nullptr) root_->invalidateRect(child->renderBounds_);
        child->renderBounds_.setEmpty();
      }
      child->dirtyTransform_ = false;
    };
    if (!child->visible_ || !(child->alpha_ > 0)) {
      hide();
      continue;
    }
    const Matrix3D childMatrix = child->getMatrixWithScrollRect();
    std::shared_ptr<RegionTransformer> childTransformer;
    if (!preserve && !child->canPreserve3D()) {
      childTransformer = RegionTransformer::MakeFromMatrix(childMatrix.asMatrix(), transformer);
    } else {
      childTransformer = RegionTransformer::MakeFrom3D(childMatrix, transformer, true);
    }
    bool hasClip = false;
    Rect clip = Rect::MakeEmpty();
    if (child->scrollRect_ != nullptr) {
      clip = *child->scrollRect_;
      hasClip = true;
    }
    if (child->maskLimitsBounds()) {
      const Rect maskBounds =
          child->mask_->getBoundsInternal(child->mask_->getRelativeMatrix3D(child.get()), false);
      if (!hasClip) {
        clip = maskBounds;
        hasClip = true;
      } else if (!clip.intersect(maskBounds)) {
        hide();
        continue;
      }
    }
    if (hasClip) childTransformer = RegionTransformer::MakeFromClip(clip, std::move(childTransformer));
    child->updateRenderBounds(std::move(childTransformer), forced || child->dirtyTransform_);
    child->dirtyTransform_ = false;
    if (child->maskOwner_ == nullptr) renderBounds_.join(child->renderBounds_);
  }

  if (!renderBounds_.isEmpty()) {
    float maximum = 0;
    float minimum = std::numeric_limits<float>::max();
    const Rect zero = Rect::MakeEmpty();
    for (const auto& style : layerStyles_) {
      if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) == 0) continue;
      const float reach = LargestOutset(style->backgroundBounds(zero, scale));
      if (!(reach > 0)) continue;
      maximum = std::max(maximum, reach);
      minimum = std::min(minimum, LargestOutset(style->backgroundFilterBounds(zero, scale)));
    }
    if (maximum > 0 && !filters_.empty()) {
      Rect filtered = zero;
      for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        filtered = (*it)->filterBounds(filtered, scale, true);
      }
      if (!filtered.isEmpty()) {
        const float grow = LargestOutset(filtered);
        maximum += grow;
        if (minimum > 0) minimum += grow;
      }
    }
    if (maximum > 0) {
      maxBackgroundOutset_ = std::max(maxBackgroundOutset_, maximum);
      minBackgroundOutset_ = std::min(minBackgroundOutset_, minimum);
      if (root_ != nullptr) {
        for (const auto& style : layerStyles_) {
          if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) == 0) continue;
          root_->invalidateBackground(renderBounds_, style.get(), scale, backgroundDirt);
        }
        if (readsBackground_) root_->invalidateBackground(renderBounds_, nullptr, scale, backgroundDirt);
      }
    }
  }

  if (blendMode_ != BlendMode::SrcOver || (content != nullptr && content->hasBlendMode())) {
    readsBackground_ = true;
  }
  propagateBackground();
  dirtyDescendants_ = false;
}

void Layer::updateBackgroundRegions(std::shared_ptr<RegionTransformer> transformer) {
  for (const auto& child : children_) {
    if (!(child->maxBackgroundOutset_ > 0) || !child->visible_ || !(child->alpha_ > 0)) continue;
    child->updateBackgroundRegions(
        RegionTransformer::MakeFromMatrix(child->getMatrixWithScrollRect().asMatrix(), transformer));
  }
  if (root_ == nullptr) return;
  const float scale = transformer != nullptr ? transformer->getMaxScale() : 1.0f;
  for (const auto& style : layerStyles_) {
    if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) == 0) continue;
    const std::vector<Rect> dirt = root_->dirtyRects();
    root_->invalidateBackground(renderBounds_, style.get(), scale, dirt);
    if (readsBackground_) root_->invalidateBackground(renderBounds_, nullptr, scale, dirt);
  }
}

// --- root layer ---------------------------------------------------------------------------------

std::shared_ptr<RootLayer> RootLayer::Make() {
  return Adopt(new RootLayer());
}

RootLayer::RootLayer() {
  root_ = this;
}

RootLayer::~RootLayer() {
  removeChildren(0, std::numeric_limits<int>::max());
}

void RootLayer::invalidateRect(const Rect& rect) {
  if (rect.isEmpty()) return;
  dirtyRects_.push_back(rect);
  dirtyAreas_.push_back((rect.bottom - rect.top) * (rect.right - rect.left));
  mergeDirtyList(dirtyRects_.size() == 4);
}

bool RootLayer::mergeDirtyList(bool forceMerge) {
  const size_t count = dirtyRects_.size();
  if (count < 2) return false;
  float best = forceMerge ? std::numeric_limits<float>::max() : 0.0f;
  size_t bestI = count;
  size_t bestJ = count;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const Rect& a = dirtyRects_[i];
      const Rect& b = dirtyRects_[j];
      const float width = std::max(a.right, b.right) - std::min(a.left, b.left);
      const float height = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
      const float cost = width * height - dirtyAreas_[i] - dirtyAreas_[j];
      if (cost < best) {
        best = cost;
        bestI = i;
        bestJ = j;
      }
    }
  }
  if (bestI == count) return false;
  Rect& merged = dirtyRects_[bestI];
  merged.join(dirtyRects_[bestJ]);
  dirtyAreas_[bestI] = merged.width() * merged.height();
  dirtyRects_.erase(dirtyRects_.begin() + bestJ);
  dirtyAreas_.erase(dirtyAreas_.begin() + bestJ);
  return true;
}

std::vector<Rect> RootLayer::updateDirtyRegions() {
  updateRenderBounds(nullptr, false);
  while (mergeDirtyList(false)) {
  }
  dirtyAreas_.clear();
  SeparateOverlappingRects(dirtyRects_.data(), dirtyRects_.size());
  std::vector<Rect> result;
  result.swap(dirtyRects_);
  return result;
}

bool RootLayer::invalidateBackground(const Rect& drawRect, const LayerStyle* style, float contentScale,
                                     const std::vector<Rect>& dirtyRects) {
  if (dirtyRects.empty()) return false;
  std::vector<Rect> collected;
  for (const Rect& dirty : dirtyRects) {
    Rect area = dirty;
    if (!area.intersect(drawRect)) continue;
    if (style == nullptr) return true;
    Rect background = style->backgroundBounds(area, contentScale);
    if (!background.intersect(drawRect)) continue;
    collected.push_back(background);
  }
  for (const Rect& rect : collected) invalidateRect(rect);
  return !collected.empty();
}

}  // namespace vexa
