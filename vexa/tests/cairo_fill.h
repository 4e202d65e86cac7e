#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {

// Fills the path (local coordinates, under matrix) with cairo in the colour, by its fill rule;
// inverse fills cover the width x height target outside it.
inline void CairoFillPath(cairo_t* cr, const Path& path, const Matrix& matrix, const Color& color, int width,
                          int height) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  if (path.isInverseFillType()) {
    cairo_push_group(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  }
  cairo_save(cr);
  SetCairoMatrix(cr, matrix);
  AppendCairoPath(cr, path);
  cairo_restore(cr);
  const auto fill = path.getFillType();
  const bool evenOdd = fill == PathFillType::EvenOdd || fill == PathFillType::InverseEvenOdd;
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  if (path.isInverseFillType()) {
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
  }
}

// The largest channel difference of a rendering from cairo's on the pixels that cairo covers fully
// or not at all (where its aliased and anti-aliased renderings agree).
inline int WorstInteriorDifference(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& aliased,
                                   const std::vector<uint8_t>& smooth) {
  int worst = 0;
  for (size_t p = 0; p + 4 <= pixels.size(); p += 4) {
    if (std::memcmp(&aliased[p], &smooth[p], 4) != 0) continue;
    for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(pixels[p + c] - aliased[p + c]));
  }
  return worst;
}

}  // namespace vexa
