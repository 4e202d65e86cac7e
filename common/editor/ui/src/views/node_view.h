#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dataproc/src/display/display_reader.h"
#include "render/src/view/view.h"
#include "ui/src/views/dirty_property_set.h"
#include "ui/src/views/layer_prop_prepare_manager.h"
#include "ui/src/views/node_view_support.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"

namespace ui {

// The canvas view of one scene node: it records which of the node's fields changed since its last
// update and, on update, pushes the node's opacity, visibility, blend mode, layer styles and
// filters, transform and bounds into the view. Expensive layer properties are prepared off the
// main thread when the preparation manager runs workers; version and sequence numbers keep stale
// results out. Always owned by a shared pointer; main thread only.
class NodeView : public render::View, public DirtyPropertySet {
 public:
  NodeView(dataproc::NodePtr node, std::shared_ptr<dataproc::DisplayReader> reader, std::string name);
  ~NodeView() override;

  // Field groups.
  static const entity::ProKeyBitSet& appearanceFields();
  static const entity::ProKeyBitSet& layerStyleFields();
  static const entity::ProKeyBitSet& layerFilterFields();
  static const entity::ProKeyBitSet& contentFields();
  static const entity::ProKeyBitSet& transform3DFields();

  // DirtyPropertySet: also moves the content version, queues the view with the render task
  // controller when it tracks the node, and asks the parent to update.
  void markDirty(const entity::ProKeyBitSet& fields) override;

  // render::View.
  void update(bool recursive, bool force) override;
  bool isMask() const override;
  int32_t maskType() const override;
  bool isNodeView() const override { return true; }
  std::vector<std::shared_ptr<render::View>> subviews() const override { return subviewList(); }

  // Hooks of the derived views.
  virtual bool isNodeVisible() const;
  virtual bool hasNoVisibleFillUnclipped() const;
  virtual EffectList adjustEffects(EffectList effects) const { return effects; }
  // Applies a prepared result on the main thread; overrides call this after their own work.
  virtual void applyPreparedResult(const PreparedResult& result);
  virtual bool prepareContents() { return false; }
  virtual void updateTransform() { updateTransform3D(); }
  virtual void updateTransform3D();
  virtual void updateContents() {}
  virtual void afterLayerPropsChanged() {}
  virtual bool hasEmptySize() const;
  virtual bool layerStylesNeedUpdate(bool includeTransform) const;
  virtual void addLayerStyleFields(entity::ProKeyBitSet& fields) const { fields |= layerStyleFields(); }

  bool isRenderSkipped() const;
  bool isHiddenOrEmpty() const;
  bool hasDisplayOverride() const;
  bool needsUpdateFor(const entity::ProKeyBitSet& fields) const;
  void markPendingShow() { pendingShow_ = true; }
  void finishDeferredShow();
  void setResources(std::shared_ptr<void> a, std::shared_ptr<void> b, std::shared_ptr<void> c);
  void setWeakResource(const std::shared_ptr<void>& resource);
  bool hasWeakResource() const { return weakResourceSet_; }
  // `documentColorProfile` (357) of the tree's root: 0 when absent, 1 without tree or root.
  int32_t documentColorProfile() const;

  // Preparation.
  bool requestPreparation(uint32_t reason);
  bool requestContentPreparation(const PaintList& fills, const PaintList& strokes);
  bool clearInFlightIf(uint64_t sequence);
  bool isResultCurrent(const PreparedResult& result) const;
  // Clears the given fields that rebuilt contents settle; records those another product still
  // needs.
  void completeFields(const entity::ProKeyBitSet& fields);

  // Bounds.
  void updateBounds();
  void refreshAncestorBounds();
  bool inverseTransform(const vexa::Matrix& m, vexa::Matrix& out) const;
  bool boundsForReader(const dataproc::DisplayReader* reader, vexa::Matrix& m, vexa::Rect& rect) const;

  const dataproc::NodePtr& node() const { return node_; }
  const std::shared_ptr<dataproc::DisplayReader>& displayReader() const { return reader_; }
  bool pendingShow() const { return pendingShow_; }
  bool showDeferred() const { return showDeferred_; }
  bool boundsValid() const { return boundsValid_; }
  const vexa::Rect& bounds() const { return bounds_; }
  const vexa::Matrix& nodeTransform() const { return nodeTransform_; }
  uint64_t contentVersion() const { return contentVersion_; }
  uint64_t requestSequence() const { return requestSequence_; }
  bool preparationInFlight() const { return preparationInFlight_; }

 private:
  void updateOpacityAndVisibility();
  void updateBlendMode();
  void updateLayerStyles();
  void updateLayerFilters();
  bool visibleDirtyAndRenderable() const;
  void abandonPreparation();
  // Marks the parent view as needing an update.
  void notifyParent();
  // Steps 3 to 7 of the bounds for `node` read through `reader`; false when they are not valid.
  bool computeBounds(const dataproc::NodePtr& node, const dataproc::DisplayReader* reader,
                     vexa::Matrix& transform, vexa::Rect& out) const;
  // Joins the projected visual rectangles of the subviews (and of those inside their groups,
  // sections and frames that do not clip), each mapped by `relative` and its own 3D transform.
  void addProjectedSubviews(const vexa::Matrix3D& relative, vexa::Rect& rect, bool& started) const;
  // The products (preparation bits) that read the field.
  uint32_t readersOf(uint32_t field) const;
  // Whether every product that reads the field is among `products`.
  bool settledBy(uint32_t field, uint32_t products) const;

  dataproc::NodePtr node_;
  std::shared_ptr<dataproc::DisplayReader> reader_;
  std::shared_ptr<void> resources_[3];
  std::weak_ptr<void> weakResource_;
  bool weakResourceSet_ = false;
  bool pendingShow_ = false;
  bool showDeferred_ = false;
  bool boundsValid_ = false;
  vexa::Rect bounds_ = vexa::Rect::MakeEmpty();
  vexa::Matrix nodeTransform_;
  uint64_t contentVersion_ = 0;
  uint64_t requestSequence_ = 0;
  bool preparationInFlight_ = false;
  entity::ProKeyBitSet extraDependencies_;
  uint64_t extraDependenciesVersion_ = 0;
};

}  // namespace ui
