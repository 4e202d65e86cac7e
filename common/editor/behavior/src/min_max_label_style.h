#pragma once

#include <cstdint>
#include <memory>

#include "schema_gen/schema.h"

namespace behavior {

// The look of the min/max value labels beside a selected node; set once when the program starts.
extern const std::shared_ptr<Schema::FontName> kMinMaxLabelFont;
extern const float kMinMaxLabelFontSize;
extern const float kMinMaxLabelLetterSpacing;
extern const float kMinMaxLabelLineHeight;
extern const bool kMinMaxLabelTextVisible;
extern const bool kMinMaxLabelBackgroundVisible;
extern const float kMinMaxLabelCrowdedGap;

// Packed 0xAARRGGBB colours of the label text and background (transparent when not visible).
uint32_t minMaxLabelTextColor();
uint32_t minMaxLabelBackgroundColor();
// The least free space, in canvas units, between the minimum and maximum label of one side: the
// gap, plus both horizontal label paddings when the side runs horizontally, over the zoom (1 when
// none is known).
float minMaxLabelCrowdedSpace(bool horizontal, float zoom);

}  // namespace behavior
