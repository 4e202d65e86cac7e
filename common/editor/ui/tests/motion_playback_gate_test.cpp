// The motion playback gate: its name, the weak references it keeps without owning, and its
// callback running the work through the off-main dispatch.
#include "ui/src/motion/motion_playback_gate.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(MotionPlaybackGate, KeepsWeakReferencesAndRunsItsCallback) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  auto gate = std::make_shared<MotionPlaybackGate>(a, b);
  EXPECT_EQ(gate->name(), "MotionPlaybackGate");
  EXPECT_TRUE(gate->isEnabled());
  EXPECT_EQ(gate->first().lock(), a);
  EXPECT_EQ(gate->second().lock(), b);
  EXPECT_TRUE(gate->third().expired());
  EXPECT_EQ(gate->weak_from_this().lock(), gate);
  EXPECT_EQ(a.use_count(), 1);  // nothing is kept alive
  b.reset();
  EXPECT_TRUE(gate->second().expired());
  int runs = 0;
  gate->callback([&runs] { ++runs; });
  EXPECT_EQ(runs, 1);
  gate->callback(nullptr);
  EXPECT_EQ(runs, 1);

  auto empty = std::make_shared<MotionPlaybackGate>(std::weak_ptr<void>(), std::weak_ptr<void>());
  EXPECT_TRUE(empty->first().expired());
  EXPECT_TRUE(empty->second().expired());
  EXPECT_TRUE(empty->third().expired());
}

}  // namespace
}  // namespace ui
