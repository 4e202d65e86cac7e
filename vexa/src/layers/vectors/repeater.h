#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vexa/src/core/point.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

enum class RepeaterOrder : int32_t { BelowOriginal = 0, AboveOriginal = 1 };

// Turns everything gathered so far (geometries and the painters that paint them) into copies,
// each moved, rotated and scaled one step further and faded from startAlpha to endAlpha. The copy
// count is ceil(copies); a fractional part fades the last copy.
class Repeater : public VectorElement {
 public:
  // At most this many copies are made, however large `copies` is.
  static constexpr int kMaxCopies = 10000;
  // And no more than this many geometries and painters together come out of one repeater, so
  // that nested repeaters cannot multiply without bound.
  static constexpr size_t kMaxOutputs = 100000;

  static std::shared_ptr<Repeater> Make();

  float copies() const { return copies_; }
  float offset() const { return offset_; }
  RepeaterOrder order() const { return order_; }
  const Point& anchor() const { return anchor_; }
  const Point& position() const { return position_; }
  float rotation() const { return rotation_; }
  const Point& scale() const { return scale_; }
  float startAlpha() const { return startAlpha_; }
  float endAlpha() const { return endAlpha_; }
  void setCopies(float copies) { update(&copies_, copies); }
  void setOffset(float offset) { update(&offset_, offset); }
  void setOrder(RepeaterOrder order) { update(&order_, order); }
  void setAnchor(const Point& anchor) { update(&anchor_, anchor); }
  void setPosition(const Point& position) { update(&position_, position); }
  void setRotation(float degrees) { update(&rotation_, degrees); }
  void setScale(const Point& scale) { update(&scale_, scale); }
  void setStartAlpha(float alpha) { update(&startAlpha_, alpha); }
  void setEndAlpha(float alpha) { update(&endAlpha_, alpha); }

  // The number of copies for a source of `sources` geometries and painters: 0 for a count that is
  // not a number or infinite, else ceil(copies) within the limits above.
  static int CopyCount(float copies, size_t sources);

  int32_t type() const override { return 9; }
  void apply(VectorContext* context) override;

 private:
  Repeater() = default;

  float copies_ = 3;
  float offset_ = 0;
  RepeaterOrder order_ = RepeaterOrder::BelowOriginal;
  Point anchor_ = {};
  Point position_ = {100, 100};
  float rotation_ = 0;
  Point scale_ = {1, 1};
  float startAlpha_ = 1;
  float endAlpha_ = 1;
};

}  // namespace vexa
