#include "ui/src/utils/zoom_stepper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

TEST(ZoomStepperTest, StepsForDeltaTable) {
  ZoomStepper stepper(std::make_shared<ZoomStepState>());
  struct Row {
    int32_t delta;
    int32_t steps;
  };
  const Row rows[] = {
      {0, 0},           {1, 448},      {29, 12992},    {30, 13440},       {239, 26816},
      {240, 26880},     {1919, 53744}, {1920, 53760},  {15359, 107516},   {15360, 107520},
      {113634, 205794}, {-1, -448},    {-300, -27840}, {-15360, -107520}, {INT32_MIN, -(INT32_MAX)},
  };
  for (const Row& row : rows) EXPECT_EQ(stepper.stepsForDelta(row.delta), row.steps) << row.delta;
}

// Each row: the view's scale handed in, the delta, and the scale expected back.
TEST(ZoomStepperTest, SequencesOfSteps) {
  const double base = 1.0050251483917236;
  struct Step {
    float current;  // NAN: the scale the stepper produced last
    float delta;
    double expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"a small delta rounds to nothing", {{2, 0.4f, 2}, {NAN, -0.49f, 2}}},
      {"one unit is one step factor", {{1, 1, base}, {NAN, 1, base * base}}},
      {"there and back returns exactly", {{3, 10, 3 * std::pow(base, 10.0)}, {NAN, -10, 3}}},
      {"halves round away from zero", {{1, 0.5f, base}, {NAN, -1.5f, 1 / base}}},
      {"a decade up and down", {{1.5f, 113635, 15}, {NAN, -200000, 1.5}, {NAN, -113635, 0.15}}},
      {"another scale starts a new sequence", {{1, 10, std::pow(base, 10.0)}, {4, 0, 4}, {NAN, 1, 4 * base}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<ZoomStepState>();
    float last = 0;
    for (const Step& s : c.steps) {
      ZoomStepper stepper(state);  // a fresh stepper per event over the shared state
      last = stepper.step(s.delta, std::isnan(s.current) ? last : s.current);
      EXPECT_NEAR(last, s.expected, 1e-5 * s.expected);
    }
  }
}

TEST(ZoomStepperTest, ReturnsExactlyToTheStartAndAccumulatesWithoutDrift) {
  auto state = std::make_shared<ZoomStepState>();
  float scale = 0.37f;
  for (int i = 0; i < 50; ++i) scale = ZoomStepper(state).step(7, scale);
  for (int i = 0; i < 50; ++i) scale = ZoomStepper(state).step(-7, scale);
  EXPECT_EQ(scale, 0.37f);
  EXPECT_EQ(state->steps, 0);
  // The state is against the sequence's base: a fresh stepper on a new scale resets it.
  ZoomStepper(state).step(1, 2.0f);
  EXPECT_EQ(state->baseScale, 2.0f);
  EXPECT_EQ(state->steps, 448);
}

}  // namespace
}  // namespace ui
