#pragma once

#include <string>

#include "vexa/src/core/color.h"

namespace vexa {

// The paint of an element the SVG exporter writes through an exported filter: its colour and the
// texts the exporter fills while it writes the filter.
struct SVGExportPaint {
  // colorText from the colour; the other texts empty.
  explicit SVGExportPaint(const Color& paintColor);

  std::string colorText;
  // url(#...) of the filter exported for this paint.
  std::string filterReference;
  std::string extraText;
  Color color = {1, 1, 1, 1};
};

}  // namespace vexa
