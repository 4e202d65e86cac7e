#include "behavior/src/min_max_label_style.h"

#include "foundation/src/default_font_family.h"

namespace behavior {
namespace {

constexpr float kLabelHorizontalPadding = 3.0f;

}  // namespace

const std::shared_ptr<Schema::FontName> kMinMaxLabelFont = foundation::DefaultFontFamily();
const float kMinMaxLabelFontSize = 11.0f;
const float kMinMaxLabelLetterSpacing = 0.01f;
const float kMinMaxLabelLineHeight = 16.0f;
const bool kMinMaxLabelTextVisible = true;
const bool kMinMaxLabelBackgroundVisible = true;
const float kMinMaxLabelCrowdedGap = 6.0f;

uint32_t minMaxLabelTextColor() {
  return kMinMaxLabelTextVisible ? 0xFFFFFFFFu : 0u;
}

uint32_t minMaxLabelBackgroundColor() {
  return kMinMaxLabelBackgroundVisible ? 0xFFE03F2Du : 0u;
}

float minMaxLabelCrowdedSpace(bool horizontal, float zoom) {
  float gap = kMinMaxLabelCrowdedGap + (horizontal ? 2 * kLabelHorizontalPadding : 0.0f);
  return gap / (zoom > 0 ? zoom : 1.0f);
}

}  // namespace behavior
