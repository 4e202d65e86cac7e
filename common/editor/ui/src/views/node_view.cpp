#include "ui/src/views/node_view.h"

#include <cmath>

#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "ui/src/views/render_task_controller.h"

namespace ui {
namespace {

constexpr uint32_t kVisibleField = 6;
constexpr uint32_t kOpacityField = 8;
constexpr uint32_t kBlendModeField = 9;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kMaskField = 13;
constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kFrameMaskDisabledField = 40;
constexpr uint32_t kEffectStyleField = 84;
constexpr uint32_t kDocumentColorProfileField = 357;

constexpr uint32_t kTransformIndependentField = 389;
constexpr uint32_t kFlatProjectionField = 395;
constexpr uint32_t kGroupType = 3;
constexpr uint32_t kSectionType = 25;

const entity::ProKeyBitSet kVisibleOnly{kVisibleField};

// Extends the rectangle by a finite point; the first point replaces a rectangle not yet started.
void extendBounds(vexa::Rect& rect, bool& started, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (!started) {
    rect = vexa::Rect::MakeLTRB(x, y, x, y);
    started = true;
    return;
  }
  rect.left = std::min(rect.left, x);
  rect.top = std::min(rect.top, y);
  rect.right = std::max(rect.right, x);
  rect.bottom = std::max(rect.bottom, y);
}

}  // namespace

bool intersects(const entity::ProKeyBitSet& a, const entity::ProKeyBitSet& b) {
  for (uint32_t i = 0; i < entity::ProKeyBitSet::kWords; ++i) {
    if (a.words()[i] & b.words()[i]) return true;
  }
  return false;
}

NodeView::NodeView(dataproc::NodePtr node, std::shared_ptr<dataproc::DisplayReader> reader, std::string name)
    : render::View(std::move(name)), node_(std::move(node)), reader_(std::move(reader)) {
  allDirty_ = true;
}

NodeView::~NodeView() {
  weakResource_.reset();
  for (auto& r : resources_) r.reset();
  reader_.reset();
  node_.reset();
}

const entity::ProKeyBitSet& NodeView::appearanceFields() {
  static const entity::ProKeyBitSet kFields{24, 84, 12, 37, 38, 40, 21,  19, 22,
                                            20, 15, 17, 18, 16, 89, 426, 11, 389};
  return kFields;
}

const entity::ProKeyBitSet& NodeView::layerStyleFields() {
  static const entity::ProKeyBitSet kFields{12, 24, 37, 38, 84};
  return kFields;
}

const entity::ProKeyBitSet& NodeView::layerFilterFields() {
  static const entity::ProKeyBitSet kFields{24, 84};
  return kFields;
}

const entity::ProKeyBitSet& NodeView::contentFields() {
  static const entity::ProKeyBitSet kFields{11, 15, 16, 17, 18, 19, 20, 21, 22, 89, 426};
  return kFields;
}

const entity::ProKeyBitSet& NodeView::transform3DFields() {
  static const entity::ProKeyBitSet kFields{11, 12, 389, 390, 391, 392, 394, 395};
  return kFields;
}

void NodeView::markDirty(const entity::ProKeyBitSet& fields) {
  if (fields.empty()) return;
  if (intersects(fields, appearanceFields())) ++contentVersion_;
  DirtyPropertySet::markDirty(fields);
  std::shared_ptr<render::View> self = shared_from_this();
  if (node_ && RenderTaskController::instance().isTracked(node_->nodeId())) {
    RenderTaskController::instance().queueView(self, 0);
  }
  if (std::shared_ptr<render::View> parent = this->parent()) {
    parent->markNeedsUpdate(true);
    if (dirtyFields_.test(kVisibleField) || dirtyFields_.test(kMaskField) ||
        dirtyFields_.test(kFrameMaskDisabledField)) {
      parent->setLayerHierarchyDirty();
    }
  }
}

bool NodeView::visibleDirtyAndRenderable() const {
  return dirtyFields_.test(kVisibleField) && !isRenderSkipped();
}

void NodeView::update(bool recursive, bool force) {
  dataproc::TreeReadLock lock;
  updateLayerHierarchy();
  updateMaskType();
  allDirty_ = allDirty_ || force;

  // A lone transform change of a tracked node moves the view and nothing else.
  if (!allDirty_ && dirtyFields_.fields() == std::vector<uint32_t>{kTransformField} && node_ &&
      RenderTaskController::instance().isTrackedInMode(node_->nodeId())) {
    updateTransform();
    updateBounds();
    reset();
    return;
  }

  updateOpacityAndVisibility();
  const bool skipped = isRenderSkipped();
  if (!skipped) {
    updateBlendMode();
    updateLayerStyles();
    updateLayerFilters();
    updateTransform();
    updateContents();
    afterLayerPropsChanged();
    if (recursive && (force || dirtyFields_.test(kVisibleField) || needsUpdate())) {
      for (const std::shared_ptr<render::View>& view : subviews()) view->update(true, force);
      updateBounds();
    }
  }

  if (isShown() || skipped) {
    pendingShow_ = false;
    if (skipped) showDeferred_ = false;
  } else if (pendingShow_) {
    pendingShow_ = false;
    showDeferred_ = true;
  } else {
    setHidden(false);
    showDeferred_ = false;
  }

  updateBounds();
  if (node_ && !isNodeVisible()) {
    clearDirty(kVisibleOnly);
    markNeedsUpdate(false);
    return;
  }
  if (!showDeferred_) clearDirty(kVisibleOnly);
  if (preparationInFlight_) {
    allDirty_ = false;
    return;
  }
  reset();
  if (showDeferred_) DirtyPropertySet::markDirty(kVisibleOnly);
}

void NodeView::updateOpacityAndVisibility() {
  const bool shown = isShown();
  const bool skipped = isRenderSkipped();
  const float opacity = readFloat(node_, kOpacityField, 0);
  if (shown && skipped) {
    pendingShow_ = false;
    showDeferred_ = false;
    setHidden(true);
    setAlpha(opacity);
    return;
  }
  setAlpha(opacity);
  if (shown || skipped) setHidden(skipped);
}

void NodeView::updateBlendMode() {
  uint32_t mode = 0;
  const bool present = readWord(node_, kBlendModeField, mode);
  setPassThroughBackground(!(present && mode == 1));
  setBlendMode(toVexaBlendMode(present ? mode : 0));
}

void NodeView::updateLayerStyles() {
  const bool wanted = visibleDirtyAndRenderable() || allDirty_ ||
                      intersects(dirtyFields_, layerStyleFields()) || layerStylesNeedUpdate(false);
  if (!wanted || requestPreparation(kPrepareLayerStyles)) return;
  EffectList effects = adjustEffects(collectNodeEffects(node_, reader_.get()));
  if (layerStylesNeedUpdate(hasEffectOfType8Or3(effects))) {
    setLayerStyles(buildLayerStyles(effects, hasNoVisibleFillUnclipped(), hasNoCornerSmoothing(node_)));
  }
}

void NodeView::updateLayerFilters() {
  const bool wanted =
      visibleDirtyAndRenderable() || allDirty_ || intersects(dirtyFields_, layerFilterFields());
  if (!wanted || requestPreparation(kPrepareLayerFilters)) return;
  setLayerFilters(buildLayerFilters(collectNodeEffects(node_, reader_.get())));
}

void NodeView::updateTransform3D() {
  if (!(allDirty_ || visibleDirtyAndRenderable() || intersects(dirtyFields_, transform3DFields()))) return;
  setTransform3D(dataproc::NodeBounding(node_, nullptr).transform3D());
}

bool NodeView::isMask() const {
  return readFlag(node_, kMaskField);
}

int32_t NodeView::maskType() const {
  return toMaskTypeCode(maskCodeOf(node_));
}

bool NodeView::isNodeVisible() const {
  return readFlag(node_, kVisibleField);
}

bool NodeView::hasNoVisibleFillUnclipped() const {
  if (!isUnclippedFrame(node_)) return false;
  for (const auto& paint : nodePaints(node_, kFillPaintsField)) {
    if (paint && isVisiblePaint(*paint)) return false;
  }
  return true;
}

bool NodeView::hasEmptySize() const {
  if (!node_) return false;
  auto size = nodeSize(node_);
  if (!size || !std::isfinite(size->x()) || !std::isfinite(size->y())) return true;
  return size->x() == 0 && size->y() == 0;
}

bool NodeView::layerStylesNeedUpdate(bool includeTransform) const {
  if (visibleDirtyAndRenderable() || allDirty_) return true;
  if ((includeTransform && dirtyFields_.test(kTransformField)) || dirtyFields_.test(24) ||
      dirtyFields_.test(37) || dirtyFields_.test(38)) {
    return true;
  }
  return dirtyFields_.test(kEffectStyleField);
}

bool NodeView::isRenderSkipped() const {
  if (!node_ || !reader_ || !isNodeVisible()) return true;
  if (!reader_->getNode(node_->nodeId())) return true;
  return hasEmptySize();
}

bool NodeView::isHiddenOrEmpty() const {
  if (!node_ || !isNodeVisible()) return true;
  return hasEmptySize();
}

bool NodeView::hasDisplayOverride() const {
  return isNodeView() && node_ && reader_ && reader_->hasOverride(node_->nodeId());
}

bool NodeView::needsUpdateFor(const entity::ProKeyBitSet& fields) const {
  return visibleDirtyAndRenderable() || allDirty_ || intersects(dirtyFields_, fields);
}

void NodeView::finishDeferredShow() {
  if (!showDeferred_) return;
  showDeferred_ = false;
  if (!isShown() && !isRenderSkipped()) setHidden(false);
  clearDirty(kVisibleOnly);
}

void NodeView::setResources(std::shared_ptr<void> a, std::shared_ptr<void> b, std::shared_ptr<void> c) {
  resources_[0] = std::move(a);
  resources_[1] = std::move(b);
  resources_[2] = std::move(c);
}

void NodeView::setWeakResource(const std::shared_ptr<void>& resource) {
  weakResource_ = resource;
  weakResourceSet_ = resource != nullptr;
}

int32_t NodeView::documentColorProfile() const {
  if (!reader_ || !node_) return 1;
  dataproc::NodePtr root;
  reader_->walkAncestors(
      node_,
      [&root](const dataproc::NodePtr& n) {
        root = n;
        return true;
      },
      true);
  uint32_t word = 0;
  if (!root || uint32_t(root->nodeType()) != 1) return 1;
  return readWord(root, kDocumentColorProfileField, word) ? int32_t(word) : 0;
}

// Preparation.

void NodeView::abandonPreparation() {
  if (!preparationInFlight_) return;
  preparationInFlight_ = false;
  ++contentVersion_;
  ++requestSequence_;
}

void NodeView::notifyParent() {
  if (std::shared_ptr<render::View> parent = this->parent()) parent->markNeedsUpdate(true);
}

bool NodeView::requestPreparation(uint32_t reason) {
  LayerPropPrepareManager& manager = LayerPropPrepareManager::instance();
  if (!manager.runsOffMain()) return false;
  if ((node_ && RenderTaskController::instance().isTracked(node_->nodeId())) || allDirty_) {
    abandonPreparation();
    return false;
  }
  std::shared_ptr<render::View> self = shared_from_this();
  if (!isNodeView()) return false;
  const bool reveal = dirtyFields_.test(kVisibleField) && !isRenderSkipped();
  if (!preparationInFlight_) {
    ++requestSequence_;
    manager.submit(PreparationRequest{self, this, reason, reveal, requestSequence_});
    preparationInFlight_ = true;
    return true;
  }
  if (manager.addReasons(this, reason, reveal)) return true;
  abandonPreparation();
  return false;
}

bool NodeView::requestContentPreparation(const PaintList& fills, const PaintList& strokes) {
  if (hasPaintOfType5Or7(fills) || hasPaintOfType5Or7(strokes)) return false;
  return requestPreparation(kPrepareContents);
}

bool NodeView::clearInFlightIf(uint64_t sequence) {
  if (sequence != requestSequence_) return false;
  preparationInFlight_ = false;
  return true;
}

bool NodeView::isResultCurrent(const PreparedResult& result) const {
  if (result.cancelled || result.contentVersion != contentVersion_ || result.sequence != requestSequence_ ||
      result.generation != LayerPropPrepareManager::instance().generation()) {
    return false;
  }
  std::shared_ptr<render::View> view = result.view.lock();
  return view && view.get() == this;
}

uint32_t NodeView::readersOf(uint32_t field) const {
  entity::ProKeyBitSet styleFields;
  addLayerStyleFields(styleFields);
  uint32_t readers = 0;
  if (styleFields.test(field)) readers |= kPrepareLayerStyles;
  if (layerFilterFields().test(field)) readers |= kPrepareLayerFilters;
  if (contentFields().test(field)) readers |= kPrepareContents;
  return readers;
}

bool NodeView::settledBy(uint32_t field, uint32_t products) const {
  const uint32_t readers = readersOf(field);
  return readers != 0 && (products & readers) == readers;
}

void NodeView::applyPreparedResult(const PreparedResult& result) {
  auto view = std::dynamic_pointer_cast<NodeView>(result.view.lock());
  if (!view || !view->isNodeView()) return;
  if (view.get() != this) {
    if (result.sequence == view->requestSequence_) {
      view->preparationInFlight_ = false;
      if (view->isDirty()) view->notifyParent();
    }
    return;
  }
  if (result.sequence != requestSequence_) return;
  preparationInFlight_ = false;
  if (isResultCurrent(result)) {
    const uint32_t products = result.products;
    if (products & kPrepareLayerStyles) setLayerStyles(result.layerStyles);
    if (products & kPrepareLayerFilters) setLayerFilters(result.layerFilters);
    if (products & kPrepareContents) setContents(result.contents);
    if (products & (kPrepareLayerStyles | kPrepareLayerFilters)) afterLayerPropsChanged();

    if (result.consumedFields) {
      entity::ProKeyBitSet consumed = *result.consumedFields;
      if (extraDependenciesVersion_ == contentVersion_) {
        // Fields whose contents were rebuilt earlier settle once both other readers are refreshed.
        extraDependencies_.forEach([&](uint32_t f) {
          const uint32_t others = readersOf(f) & (kPrepareLayerStyles | kPrepareLayerFilters);
          if (dirtyFields_.test(f) && others != 0 && (products & others) == others) consumed.add(f);
        });
      }
      clearDirty(consumed);
    } else {
      entity::ProKeyBitSet settled;
      dirtyFields_.forEach([&](uint32_t f) {
        if (settledBy(f, products)) settled.add(f);
      });
      clearDirty(settled);
    }
    if (dirtyFields_.empty()) allDirty_ = false;
  }
  if (isDirty()) notifyParent();
}

void NodeView::completeFields(const entity::ProKeyBitSet& fields) {
  if (fields.empty()) return;
  if (extraDependenciesVersion_ != contentVersion_) {
    extraDependencies_.clear();
    extraDependenciesVersion_ = contentVersion_;
  }
  entity::ProKeyBitSet settled;
  fields.forEach([&](uint32_t f) {
    // Rebuilt contents settle a field that neither layer styles nor layer filters read.
    if ((readersOf(f) & ~kPrepareContents) == 0) {
      settled.add(f);
    } else if (dirtyFields_.test(f)) {
      extraDependencies_.add(f);
    }
  });
  clearDirty(settled);
}

// Bounds.

bool NodeView::computeBounds(const dataproc::NodePtr& node, const dataproc::DisplayReader* reader,
                             vexa::Matrix& transform, vexa::Rect& out) const {
  dataproc::NodePtr shown = reader ? reader->resolve(node) : node;
  transform = entity::getNodeTransform(shown);
  vexa::Rect rect = nodeSizeRect(shown);
  rect.join(nodeStrokeBounds(shown, reader));
  if (isUnclippedFrame(shown)) {
    bool started = rect.width() > 0 && rect.height() > 0;
    if (readFlag(shown, kTransformIndependentField) && !readFlag(shown, kFlatProjectionField)) {
      addProjectedSubviews(vexa::Matrix3D::I(), rect, started);
    } else {
      for (const std::shared_ptr<render::View>& view : subviews()) {
        auto child = std::dynamic_pointer_cast<NodeView>(view);
        if (!child || !child->boundsValid_ || child->isRenderSkipped()) continue;
        const vexa::Rect& b = child->bounds_;
        for (vexa::Point corner : {vexa::Point{b.left, b.top}, vexa::Point{b.right, b.top},
                                   vexa::Point{b.right, b.bottom}, vexa::Point{b.left, b.bottom}}) {
          vexa::Point p = child->nodeTransform_.mapXY(corner.x, corner.y);
          extendBounds(rect, started, p.x, p.y);
        }
      }
    }
  }
  if (!rect.isEmpty() && !collectNodeEffects(shown, reader).empty())
    rect = expandByLayerStyles(rect, shown, reader);
  const bool valid = rect.isFinite() && rect.left <= rect.right && rect.top <= rect.bottom &&
                     (rect.left < rect.right || rect.top < rect.bottom);
  if (valid) out = rect;
  return valid;
}

void NodeView::addProjectedSubviews(const vexa::Matrix3D& relative, vexa::Rect& rect, bool& started) const {
  for (const std::shared_ptr<render::View>& view : subviews()) {
    auto child = std::dynamic_pointer_cast<NodeView>(view);
    if (!child || !child->node_ || !child->isNodeVisible()) continue;
    dataproc::NodePtr node = child->reader_ ? child->reader_->resolve(child->node_) : child->node_;
    vexa::Matrix3D m;
    m.setConcat(relative, dataproc::NodeBounding(node, nullptr).transform3D());
    if (!child->isRenderSkipped()) {
      vexa::Rect local = nodeSizeRect(node);
      local.join(nodeStrokeBounds(node, child->reader_.get()));
      if (!local.isEmpty() && !collectNodeEffects(node, child->reader_.get()).empty()) {
        local = expandByLayerStyles(local, node, child->reader_.get());
      }
      if (!local.isEmpty()) {
        vexa::Rect projected = m.mapRect(local);
        extendBounds(rect, started, projected.left, projected.top);
        extendBounds(rect, started, projected.right, projected.bottom);
      }
    }
    const uint32_t type = dataproc::nodeTypeOf(node);
    if (type == kGroupType || type == kSectionType || isUnclippedFrame(node)) {
      child->addProjectedSubviews(m, rect, started);
    }
  }
}

void NodeView::updateBounds() {
  boundsValid_ = false;
  bounds_ = vexa::Rect::MakeEmpty();
  nodeTransform_ = vexa::Matrix();
  if (!node_) return;
  boundsValid_ = computeBounds(node_, reader_.get(), nodeTransform_, bounds_);
}

void NodeView::refreshAncestorBounds() {
  for (std::shared_ptr<render::View> up = parent(); up; up = up->parent()) {
    auto view = std::dynamic_pointer_cast<NodeView>(up);
    if (view && isUnclippedFrame(view->node_)) view->updateBounds();
  }
}

bool NodeView::inverseTransform(const vexa::Matrix& m, vexa::Matrix& out) const {
  if (!boundsValid_) return false;
  vexa::Matrix inverse;
  if (!nodeTransform_.invert(&inverse)) return false;
  out = vexa::Matrix::Concat(inverse, m);
  return true;
}

bool NodeView::boundsForReader(const dataproc::DisplayReader* reader, vexa::Matrix& m,
                               vexa::Rect& rect) const {
  if (!boundsValid_) return false;
  rect = bounds_;
  dataproc::NodePtr other = reader && node_ ? reader->resolve(node_) : nullptr;
  if (!other || other == node_) return true;
  vexa::Matrix transform;
  vexa::Rect otherBounds;
  vexa::Matrix inverse;
  if (computeBounds(other, nullptr, transform, otherBounds) && transform.invert(&inverse)) {
    m = vexa::Matrix::Concat(inverse, vexa::Matrix::Concat(nodeTransform_, m));
    rect = otherBounds;
  }
  return true;
}

}  // namespace ui
