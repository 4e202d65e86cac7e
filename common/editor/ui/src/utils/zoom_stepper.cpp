#include "ui/src/utils/zoom_stepper.h"

#include <cmath>
#include <cstdlib>

#include "foundation/src/utils/nearly_equal.h"

namespace ui {

namespace {

constexpr double kSequenceTolerance = 1.1920928955078125e-7;  // 2^-23

}  // namespace

const ZoomStepTable& ZoomStepTable::standard() {
  static const ZoomStepTable table;
  return table;
}

int32_t ZoomStepper::stepsForDelta(int32_t delta) const {
  const ZoomStepTable& t = *table_;
  if (delta < t.mirrorBelow) {
    // Mirrored; the most negative value saturates instead of overflowing on negation.
    int64_t magnitude = -int64_t(delta);
    return -stepsForDelta(int32_t(std::min<int64_t>(magnitude, INT32_MAX)));
  }
  int64_t d = delta;
  int64_t steps;
  if (d < t.segment1End)
    steps = d * t.stepsPerUnit;
  else if (d < t.segment2End)
    steps = d * t.segment2Slope + t.segment2Offset;
  else if (d < t.segment3End)
    steps = d * t.segment3Slope + t.segment3Offset;
  else if (d < t.segment4End)
    steps = d * t.segment4Slope + t.segment4Offset;
  else
    steps = d + t.segment5Offset;
  return int32_t(std::min<int64_t>(steps, INT32_MAX));
}

float ZoomStepper::step(float delta, float currentScale) {
  ZoomStepState& s = *state_;
  const ZoomStepTable& t = *table_;
  if (!foundation::nearly_equal(s.lastScale, currentScale, kSequenceTolerance)) {
    s.steps = 0;
    s.decades = 0;
    s.baseScale = currentScale;
    s.lastScale = currentScale;
  }
  // Nearest whole number, halves away from zero; non-finite or huge deltas saturate.
  double rounded = std::round(double(delta));
  int32_t d = std::isnan(rounded)            ? 0
              : rounded >= double(INT32_MAX) ? INT32_MAX
              : rounded <= double(INT32_MIN) ? INT32_MIN
                                             : int32_t(rounded);
  if (std::llabs(int64_t(d)) < t.stepLimit)
    s.steps += stepsForDelta(d);
  else
    s.decades += d > 0 ? 1 : -1;
  float fine = std::pow(t.stepBase, float(s.steps) / float(t.stepsPerUnit));
  double scale = std::pow(10.0, double(s.decades)) * double(fine) * double(s.baseScale);
  s.lastScale = float(scale);
  return s.lastScale;
}

}  // namespace ui
