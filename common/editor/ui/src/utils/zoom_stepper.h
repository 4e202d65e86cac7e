#pragma once

#include <cstdint>
#include <memory>

namespace ui {

// The constants the zoom stepper reads: the fine step factor and the piecewise-linear map from a
// whole-number delta to fine steps.
struct ZoomStepTable {
  float stepBase = 1.0050251483917236f;  // 200/199
  int32_t mirrorBelow = 0;
  int32_t segment4Slope = 4;
  int32_t segment3Slope = 16;
  int32_t segment1End = 30;
  int32_t segment2Slope = 64;
  int32_t segment2End = 240;
  int32_t stepsPerUnit = 448;  // also the slope of segment 1
  int32_t segment3End = 1920;
  int32_t segment2Offset = 11520;
  int32_t segment4End = 15360;
  int32_t segment3Offset = 23040;
  int32_t segment4Offset = 46080;
  int32_t segment5Offset = 92160;
  int32_t stepLimit = 113635;

  static const ZoomStepTable& standard();
};

// What a zoom receiver keeps across events: the current sequence of steps and its base.
struct ZoomStepState {
  int32_t steps = 0;
  int32_t decades = 0;
  float baseScale = 1.0f;
  float lastScale = 1.0f;
};

// Turns one zoom event's delta into a new scale. While the view's scale is still the last scale
// produced, steps accumulate against the scale the sequence started at, so repeated steps do not
// drift; any other scale starts a new sequence.
class ZoomStepper {
 public:
  explicit ZoomStepper(std::shared_ptr<ZoomStepState> state,
                       const ZoomStepTable* table = &ZoomStepTable::standard())
      : state_(std::move(state)), table_(table) {}

  float step(float delta, float currentScale);
  int32_t stepsForDelta(int32_t delta) const;

 private:
  std::shared_ptr<ZoomStepState> state_;
  const ZoomStepTable* table_;
};

}  // namespace ui
