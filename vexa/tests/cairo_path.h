#pragma once

#include <cairo.h>

#include "pathgeom/curves.h"
#include "pathgeom/path.h"
#include "vexa/src/core/path.h"

namespace vexa {

// Appends the path to cairo's current path: quadratics become the equivalent cubics, conics
// first become quadratics within a hundredth of a unit. Sets the fill rule of the path's fill
// type (part of the state that cairo_restore resets).
inline void AppendCairoPath(cairo_t* cr, const Path& path) {
  auto quadTo = [cr](const pathgeom::Point* p) {
    cairo_curve_to(cr, p[0].x + 2.0 / 3 * (p[1].x - p[0].x), p[0].y + 2.0 / 3 * (p[1].y - p[0].y),
                   p[2].x + 2.0 / 3 * (p[1].x - p[2].x), p[2].y + 2.0 / 3 * (p[1].y - p[2].y), p[2].x,
                   p[2].y);
  };
  pathgeom::RawPathIter iter(path.geometry());
  pathgeom::Point p[4];
  for (pathgeom::Verb verb; (verb = iter.next(p)) != pathgeom::Verb::Done;) {
    switch (verb) {
      case pathgeom::Verb::Move:
        cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case pathgeom::Verb::Line:
        cairo_line_to(cr, p[1].x, p[1].y);
        break;
      case pathgeom::Verb::Quad:
        quadTo(p);
        break;
      case pathgeom::Verb::Conic: {
        pathgeom::ConicToQuads quads;
        const pathgeom::Point* q = quads.compute(p, iter.conicWeight(), 0.01f);
        for (int i = 0; i < quads.countQuads(); ++i, q += 2) quadTo(q);
        break;
      }
      case pathgeom::Verb::Cubic:
        cairo_curve_to(cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        break;
      case pathgeom::Verb::Close:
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
