#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/matrix3d.h"

namespace vexa {
class LayerContent;
class LayerFilter;
class LayerStyle;
}  // namespace vexa

namespace render {

// A view of the canvas view tree. Its setters record the value and how often it was set; the
// layer that draws the view is built with the GPU work, so nothing is drawn from here yet. A view
// is always owned by a shared pointer.
class View : public std::enable_shared_from_this<View> {
 public:
  using Styles = std::vector<std::shared_ptr<vexa::LayerStyle>>;
  using Filters = std::vector<std::shared_ptr<vexa::LayerFilter>>;
  using Contents = std::vector<std::shared_ptr<vexa::LayerContent>>;

  // What the setters were given last, and how many times each was called.
  struct Recording {
    float alpha = 1;
    bool passThroughBackground = true;
    vexa::BlendMode blendMode = vexa::BlendMode::SrcOver;
    Styles layerStyles;
    Filters layerFilters;
    Contents contents;
    vexa::Matrix3D transform3D;
    int32_t maskType = 0;
    int alphaCalls = 0;
    int hiddenCalls = 0;
    int passThroughCalls = 0;
    int blendModeCalls = 0;
    int layerStylesCalls = 0;
    int layerFiltersCalls = 0;
    int contentsCalls = 0;
    int transform3DCalls = 0;
    int maskTypeCalls = 0;
    int hierarchyRebuilds = 0;
  };

  explicit View(std::string name) : name_(std::move(name)) {}
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const std::string& name() const { return name_; }

  // Setters.
  void setAlpha(float alpha);
  void setHidden(bool hidden);
  void setPassThroughBackground(bool on);
  void setBlendMode(vexa::BlendMode mode);
  void setLayerStyles(Styles styles);
  void setLayerFilters(Filters filters);
  void setContents(Contents contents);
  void setTransform3D(const vexa::Matrix3D& transform);
  // Takes the view's mask type from its own answer.
  void updateMaskType();

  // The update of the view and, when asked, its subviews; a plain view has nothing to update.
  virtual void update(bool recursive, bool force);
  virtual bool isMask() const { return false; }
  virtual int32_t maskType() const { return 0; }
  virtual bool isNodeView() const { return false; }
  virtual std::vector<std::shared_ptr<View>> subviews() const { return subviews_; }

  // Tree state.
  bool isShown() const { return !hidden_; }
  std::shared_ptr<View> parent() const { return parent_.lock(); }
  // Appends the subview (taking it from its former parent) and flags the layer hierarchy.
  void addSubview(const std::shared_ptr<View>& view);
  void removeFromParent();
  // Stores the mark; setting it marks every ancestor as well.
  void markNeedsUpdate(bool needs);
  bool needsUpdate() const { return needsUpdate_; }
  void setLayerHierarchyDirty() { hierarchyDirty_ = true; }
  bool layerHierarchyDirty() const { return hierarchyDirty_; }

  const Recording& recording() const { return recording_; }

 protected:
  // Rebuilds the layer hierarchy when flagged and clears the flag.
  virtual void updateLayerHierarchy();
  const std::vector<std::shared_ptr<View>>& subviewList() const { return subviews_; }

 private:
  std::string name_;
  bool hidden_ = true;
  bool needsUpdate_ = false;
  bool hierarchyDirty_ = false;
  std::weak_ptr<View> parent_;
  std::vector<std::shared_ptr<View>> subviews_;
  Recording recording_;
};

}  // namespace render
