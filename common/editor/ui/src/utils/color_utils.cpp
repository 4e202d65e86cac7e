#include "ui/src/utils/color_utils.h"

#include "dataproc/src/utils/geometry_convert.h"

namespace ui {

vexa::Color color_from_argb(uint32_t argb) {
  return vexa::Color::FromRGBA(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

vexa::Color color_from_paint(const Schema::Paint& paint) {
  std::shared_ptr<Schema::Color> c = paint.color();
  if (!c) return vexa::Color::FromRGBA(0, 0, 0, 0);
  return dataproc::to_color(*c, nullptr);
}

}  // namespace ui
