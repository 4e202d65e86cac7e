#pragma once

#include <cstdint>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

class Canvas;
struct StyleDrawSource;

enum class LayerStylePosition : int32_t { Above = 0, Below = 1 };

// An effect drawn next to a layer's content. What the layer tree asks of every style: where its
// output lands, which extra sources it needs and which part of the background it reads.
class LayerStyle : public LayerProperty {
 public:
  // Bits of extraSourceFlags().
  static constexpr uint32_t kContourSource = 1;
  static constexpr uint32_t kBackgroundSource = 2;

  BlendMode blendMode() const { return blendMode_; }
  void setBlendMode(BlendMode mode);
  bool excludeChildEffects() const { return excludeChildEffects_; }
  void setExcludeChildEffects(bool exclude);

  virtual int32_t type() const = 0;
  virtual LayerStylePosition position() const = 0;
  // The area the style's output covers for content with these bounds.
  virtual Rect filterBounds(const Rect& contentBounds, float contentScale) const = 0;
  virtual uint32_t extraSourceFlags() const { return 0; }
  // 0: drawn from the layer's drawn content; 1: drawn from its contour.
  virtual int32_t contentSourceType() const { return 0; }
  virtual Rect backgroundFilterBounds(const Rect& area, float) const { return area; }
  virtual Rect backgroundSampleBounds(const Rect& area, float) const { return area; }

  // Draws the style; the canvas maps one unit to one pixel of the source's content image, which
  // lies at the origin.
  virtual void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) = 0;
  // True when draw replaces what lies under the source content's coverage (source mode through
  // the content's alpha) instead of compositing over it.
  virtual bool replacesUnderContent() const { return false; }

  // The backdrop the style reads to draw `area`.
  Rect backgroundBounds(const Rect& area, float contentScale) const;

 private:
  BlendMode blendMode_ = BlendMode::SrcOver;
  bool excludeChildEffects_ = false;
};

}  // namespace vexa
