#pragma once

#include <cairo.h>

#include "vexa/src/core/path.h"
#include "vexa/src/core/quad_path_iterator.h"

namespace vexa {

// Appends the path to cairo's current path: quadratics (and conics, as two quadratics each)
// become the equivalent cubics. Sets the fill rule of the path's fill type (part of the state
// that cairo_restore resets).
inline void AppendCairoPath(cairo_t* cr, const Path& path) {
  for (QuadPathIterator iter(path); !iter.done(); ++iter) {
    const Point* p = iter.points();
    switch (iter.verb()) {
      case PathVerb::Move:
        cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case PathVerb::Line:
        cairo_line_to(cr, p[1].x, p[1].y);
        break;
      case PathVerb::Quad:
        cairo_curve_to(cr, p[0].x + 2.0 / 3 * (p[1].x - p[0].x), p[0].y + 2.0 / 3 * (p[1].y - p[0].y),
                       p[2].x + 2.0 / 3 * (p[1].x - p[2].x), p[2].y + 2.0 / 3 * (p[1].y - p[2].y), p[2].x,
                       p[2].y);
        break;
      case PathVerb::Cubic:
        cairo_curve_to(cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        break;
      case PathVerb::Close:
        cairo_close_path(cr);
        break;
      default:
        break;
    }
  }
  const auto fill = path.getFillType();
  cairo_set_fill_rule(cr, fill == PathFillType::EvenOdd || fill == PathFillType::InverseEvenOdd
                              ? CAIRO_FILL_RULE_EVEN_ODD
                              : CAIRO_FILL_RULE_WINDING);
}

}  // namespace vexa
