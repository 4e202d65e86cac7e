#pragma once

#include <cstdint>

#include "schema_gen/schema.h"
#include "vexa/src/core/color.h"

namespace ui {

// 0xAARRGGBB as an sRGB colour.
vexa::Color color_from_argb(uint32_t argb);
// The paint's colour quantised to 8 bits per component; transparent black without one.
vexa::Color color_from_paint(const Schema::Paint& paint);

}  // namespace ui
