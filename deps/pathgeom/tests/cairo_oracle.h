#pragma once

// Test helpers: cairo as an independent rasterizer and stroker.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pathgeom/curves.h"
#include "pathgeom/path.h"
#include "pathgeom/stroke.h"

namespace pathgeom::testing {

constexpr int kCanvas = 128;

using Mask = std::vector<uint8_t>;

// Hands the path to cairo: quadratics and conics (flattened to quadratics within conicTolerance
// first) become cubics.
inline void toCairo(cairo_t* cr, const Path& path, float conicTolerance = 0.01f) {
  cairo_new_path(cr);
  RawPathIter iter(path);
  Point pts[4];
  for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
    switch (v) {
      case Verb::Move:
        cairo_move_to(cr, pts[0].x, pts[0].y);
        break;
      case Verb::Line:
        cairo_line_to(cr, pts[1].x, pts[1].y);
        break;
      case Verb::Quad:
        cairo_curve_to(cr, pts[0].x + 2.0 / 3 * (pts[1].x - pts[0].x),
                       pts[0].y + 2.0 / 3 * (pts[1].y - pts[0].y), pts[2].x + 2.0 / 3 * (pts[1].x - pts[2].x),
                       pts[2].y + 2.0 / 3 * (pts[1].y - pts[2].y), pts[2].x, pts[2].y);
        break;
      case Verb::Conic: {
        ConicToQuads c2q;
        const Point* q = c2q.compute(pts, iter.conicWeight(), conicTolerance);
        for (int i = 0; i < c2q.countQuads(); ++i, q += 2) {
          cairo_curve_to(cr, q[0].x + 2.0 / 3 * (q[1].x - q[0].x), q[0].y + 2.0 / 3 * (q[1].y - q[0].y),
                         q[2].x + 2.0 / 3 * (q[1].x - q[2].x), q[2].y + 2.0 / 3 * (q[1].y - q[2].y), q[2].x,
                         q[2].y);
        }
        break;
      }
      case Verb::Cubic:
        cairo_curve_to(cr, pts[1].x, pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y);
        break;
      case Verb::Close:
        cairo_close_path(cr);
        break;
      default:
        break;
    }
  }
}

class Canvas {
 public:
  Canvas() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, kCanvas, kCanvas);
    cr_ = cairo_create(surface_);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  Mask mask() {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    Mask m(kCanvas * kCanvas);
    for (int y = 0; y < kCanvas; ++y)
      for (int x = 0; x < kCanvas; ++x) m[y * kCanvas + x] = data[y * stride + x];
    return m;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Coverage of the path filled by cairo under its fill type (inverse fills inverted).
inline Mask fillMask(const Path& path) {
  Canvas c;
  toCairo(c.cr(), path);
  cairo_set_fill_rule(c.cr(),
                      isEvenOdd(path.getFillType()) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(c.cr());
  Mask m = c.mask();
  if (path.isInverseFillType())
    for (auto& v : m) v = 255 - v;
  return m;
}

// Coverage of the source stroked by cairo's own stroker.
inline Mask cairoStrokeMask(const Path& src, float width, Cap cap, Join join, float miter,
                            const std::vector<double>& dashes = {}, double phase = 0) {
  Canvas c;
  toCairo(c.cr(), src);
  cairo_set_line_width(c.cr(), width);
  cairo_set_line_cap(c.cr(), cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                             : cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(c.cr(), join == Join::Round   ? CAIRO_LINE_JOIN_ROUND
                              : join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(c.cr(), miter);
  if (!dashes.empty()) cairo_set_dash(c.cr(), dashes.data(), static_cast<int>(dashes.size()), phase);
  cairo_stroke(c.cr());
  return c.mask();
}

// Pixels whose coverage differs by more than threshold (out of 255).
inline int countDiff(const Mask& a, const Mask& b, int threshold = 128) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(int(a[i]) - int(b[i])) > threshold) ++n;
  return n;
}

inline int countCovered(const Mask& a) {
  int n = 0;
  for (uint8_t v : a) n += v > 127;
  return n;
}

}  // namespace pathgeom::testing
