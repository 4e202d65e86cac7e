#include "vector/src/vector_mirror.h"

#include <gtest/gtest.h>

namespace {

TEST(VectorMirrorTest, PanelChoicesToStoredValues) {
  const uint32_t rows[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}};
  for (const auto& row : rows) EXPECT_EQ(uint32_t(vector::to_schema_mirror(row[0])), row[1]) << row[0];
}

}  // namespace
