#include "vexa/src/svg/svg_export_paint.h"

#include "vexa/src/svg/svg_number.h"

namespace vexa {

SVGExportPaint::SVGExportPaint(const Color& paintColor)
    : colorText(SVGExportColorText(paintColor)), color(paintColor) {}

}  // namespace vexa
