#include "vexa/src/layers/blend_mode_names.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(BlendModeNamesTest, CssNames) {
  struct Row {
    const char* name;
    int32_t number;
  } rows[] = {
      {"normal", 1},
      {"darken", 2},
      {"multiply", 3},
      {"color-burn", 5},
      {"lighten", 6},
      {"screen", 7},
      {"color-dodge", 9},
      {"overlay", 10},
      {"soft-light", 11},
      {"hard-light", 12},
      {"difference", 13},
      {"exclusion", 14},
      {"hue", 15},
      {"saturation", 16},
      {"color", 17},
      {"luminosity", 18},
      // Not CSS names, or not in this spelling: no blend mode.
      {"Normal", 0},
      {"linear-burn", 0},
      {"plus-lighter", 0},
      {"", 0},
      {"normal ", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(BlendModeFromCssName(row.name), row.number) << row.name;
}

}  // namespace
}  // namespace vexa
