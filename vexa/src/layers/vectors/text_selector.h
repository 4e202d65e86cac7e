#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

// How a text modifier combines a selector's value with those of the selectors before it.
enum class SelectorMode : int32_t { Add = 0, Subtract = 1, Intersect = 2, Min = 3, Max = 4, Difference = 5 };

// Gives every glyph of a text a value in 0..1 (times the weight): how strongly a text modifier
// acts on it. Attached to the layers of the modifier that holds it.
class TextSelector : public ContentProperty {
 public:
  SelectorMode mode() const { return mode_; }
  float weight() const { return weight_; }
  void setMode(SelectorMode mode) { update(&mode_, mode); }
  void setWeight(float weight) { update(&weight_, weight); }

  virtual float value(size_t index, size_t count) = 0;

 private:
  SelectorMode mode_ = SelectorMode::Add;
  float weight_ = 1;
};

enum class SelectorUnit : int32_t { Index = 0, Percentage = 1 };
// Any other value behaves as Square.
enum class SelectorShape : int32_t {
  Square = 0,
  RampUp = 1,
  RampDown = 2,
  Triangle = 3,
  Round = 4,
  Smooth = 5
};

// Selects the range from start to end (glyph indices or fractions of the text) moved by offset
// (always a fraction), with a fall-off shape, optionally over a shuffled glyph order.
class RangeSelector : public TextSelector {
 public:
  static std::shared_ptr<RangeSelector> Make();

  float start() const { return start_; }
  float end() const { return end_; }
  float offset() const { return offset_; }
  SelectorUnit unit() const { return unit_; }
  SelectorShape shape() const { return shape_; }
  float easeOut() const { return easeOut_; }
  float easeIn() const { return easeIn_; }
  bool randomOrder() const { return randomOrder_; }
  uint16_t randomSeed() const { return randomSeed_; }
  void setStart(float start) { update(&start_, start); }
  void setEnd(float end) { update(&end_, end); }
  void setOffset(float offset) { update(&offset_, offset); }
  void setUnit(SelectorUnit unit) { update(&unit_, unit); }
  void setShape(SelectorShape shape) { update(&shape_, shape); }
  void setEaseOut(float ease) { update(&easeOut_, ease); }
  void setEaseIn(float ease) { update(&easeIn_, ease); }
  void setRandomOrder(bool random);
  // Wider values are cut to their low 16 bits.
  void setRandomSeed(uint32_t seed);

  // Fills the shuffled order as a side effect; one thread at a time.
  float value(size_t index, size_t count) override;

 private:
  RangeSelector() = default;
  void buildOrder(size_t count);

  float start_ = 0;
  float end_ = 1;
  float offset_ = 0;
  SelectorUnit unit_ = SelectorUnit::Percentage;
  SelectorShape shape_ = SelectorShape::Square;
  float easeOut_ = 0;
  float easeIn_ = 0;
  bool randomOrder_ = false;
  uint16_t randomSeed_ = 0;
  std::vector<size_t> order_;
};

}  // namespace vexa
