// The installable scale provider.
#include "entity/src/utils/scale_provider.h"

#include <gtest/gtest.h>

namespace {

struct FixedScale : entity::ScaleProvider {
  FixedScale(float f, int* destroyed) : factor(f), destroyed(destroyed) {}
  ~FixedScale() override { ++*destroyed; }
  float scale() const override { return factor; }
  float factor;
  int* destroyed;
};

TEST(ScaleProviderTest, OneAtATime) {
  EXPECT_EQ(entity::ScaleProvider::current(), 1.0f);
  int destroyed = 0;
  entity::ScaleProvider::install(std::make_unique<FixedScale>(2.0f, &destroyed));
  EXPECT_EQ(entity::ScaleProvider::current(), 2.0f);
  entity::ScaleProvider::install(std::make_unique<FixedScale>(0.5f, &destroyed));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(entity::ScaleProvider::current(), 0.5f);
  entity::ScaleProvider::install(nullptr);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(entity::ScaleProvider::current(), 1.0f);
}

}  // namespace
