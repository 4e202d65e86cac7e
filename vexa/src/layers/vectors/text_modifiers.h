#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

class TextSelector;

// Changes the glyphs of the text gathered so far in proportion to a factor in -1..1 that its
// selectors give each glyph (1 without selectors): moves, scales, skews, rotates and fades them
// and blends fill colour, stroke colour and stroke width over theirs.
class TextModifier : public VectorElement {
 public:
  static std::shared_ptr<TextModifier> Make();

  const std::vector<std::shared_ptr<TextSelector>>& selectors() const { return selectors_; }
  // The selectors follow the modifier's owner layers.
  void setSelectors(std::vector<std::shared_ptr<TextSelector>> selectors);

  const Point& anchor() const { return anchor_; }
  const Point& position() const { return position_; }
  const Point& scale() const { return scale_; }
  float skew() const { return skew_; }
  float skewAxis() const { return skewAxis_; }
  float rotation() const { return rotation_; }
  float alpha() const { return alpha_; }
  const std::optional<Color>& fillColor() const { return fillColor_; }
  const std::optional<Color>& strokeColor() const { return strokeColor_; }
  const std::optional<float>& strokeWidth() const { return strokeWidth_; }
  void setAnchor(const Point& anchor) { update(&anchor_, anchor); }
  void setPosition(const Point& position) { update(&position_, position); }
  void setScale(const Point& scale) { update(&scale_, scale); }
  void setSkew(float degrees) { update(&skew_, degrees); }
  void setSkewAxis(float degrees) { update(&skewAxis_, degrees); }
  void setRotation(float degrees) { update(&rotation_, degrees); }
  void setAlpha(float alpha) { update(&alpha_, alpha); }
  void setFillColor(const std::optional<Color>& color) { update(&fillColor_, color); }
  void setStrokeColor(const std::optional<Color>& color) { update(&strokeColor_, color); }
  void setStrokeWidth(const std::optional<float>& width) { update(&strokeWidth_, width); }

  // The selectors' values for glyph index of count combined by their modes, clamped to -1..1.
  float factor(size_t index, size_t count) const;

  void attachToLayer(Layer* layer) override;
  void detachFromLayer(Layer* layer) override;
  int32_t type() const override { return 13; }
  void apply(VectorContext* context) override;

 private:
  TextModifier() = default;
  void modify(StyledGlyph* glyph, float f) const;

  std::vector<std::shared_ptr<TextSelector>> selectors_;
  Point anchor_ = {};
  Point position_ = {};
  Point scale_ = {1, 1};
  float skew_ = 0;
  float skewAxis_ = 0;
  float rotation_ = 0;
  float alpha_ = 1;
  std::optional<Color> fillColor_;
  std::optional<Color> strokeColor_;
  std::optional<float> strokeWidth_;
};

// Lays the glyphs of the text gathered so far along the first contour of a path: each glyph's
// anchor goes to the point whose distance along the path is its distance along a baseline, and
// with `perpendicular` the glyph turns with the path. With forced alignment the glyphs are spread
// evenly over the whole path.
class TextPath : public VectorElement {
 public:
  static std::shared_ptr<TextPath> Make();

  const Path& path() const { return path_; }
  const Point& baselineOrigin() const { return baselineOrigin_; }
  float firstMargin() const { return firstMargin_; }
  float lastMargin() const { return lastMargin_; }
  bool perpendicular() const { return perpendicular_; }
  bool reversed() const { return reversed_; }
  float baselineAngle() const { return baselineAngle_; }
  bool forceAlignment() const { return forceAlignment_; }
  void setPath(Path path);
  void setBaselineOrigin(const Point& origin) { update(&baselineOrigin_, origin); }
  void setFirstMargin(float margin) { update(&firstMargin_, margin); }
  void setLastMargin(float margin) { update(&lastMargin_, margin); }
  void setPerpendicular(bool value) { update(&perpendicular_, value); }
  void setReversed(bool value) { update(&reversed_, value); }
  void setBaselineAngle(float degrees) { update(&baselineAngle_, degrees); }
  void setForceAlignment(bool value) { update(&forceAlignment_, value); }

  int32_t type() const override { return 12; }
  void apply(VectorContext* context) override;

 private:
  TextPath() = default;

  Path path_;
  Point baselineOrigin_ = {};
  float firstMargin_ = 0;
  float lastMargin_ = 0;
  bool perpendicular_ = true;
  bool reversed_ = false;
  float baselineAngle_ = 0;
  bool forceAlignment_ = false;
};

}  // namespace vexa
