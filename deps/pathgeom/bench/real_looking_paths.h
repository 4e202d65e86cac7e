#pragma once

// Paths shaped like what a document holds, shared by the benchmarks.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "pathgeom/path.h"

namespace pathgeom::bench {

// A glyph-like outline, a rounded card, a wavy line, a star and a freehand scribble.
inline std::vector<Path> realLookingPaths() {
  std::vector<Path> paths;
  Path glyph;
  glyph.moveTo(40, 200)
      .lineTo(100, 30)
      .lineTo(130, 30)
      .lineTo(190, 200)
      .lineTo(160, 200)
      .lineTo(145, 155)
      .lineTo(85, 155)
      .lineTo(70, 200)
      .close();
  glyph.moveTo(93, 130).lineTo(137, 130).lineTo(115, 65).close();
  glyph.moveTo(210, 120)
      .cubicTo(210, 60, 250, 40, 280, 40)
      .cubicTo(320, 40, 340, 70, 340, 120)
      .cubicTo(340, 170, 320, 200, 280, 200)
      .cubicTo(240, 200, 210, 180, 210, 120)
      .close();
  paths.push_back(glyph);
  Path card;
  card.addRoundRect(Rect::MakeLTRB(10, 10, 380, 240), 24, 24);
  card.addCircle(60, 60, 25);
  paths.push_back(card);
  Path wave;
  wave.moveTo(10, 120);
  for (int i = 0; i < 12; ++i) wave.quadTo(25 + i * 30, i % 2 ? 40 : 200, 40 + i * 30, 120);
  paths.push_back(wave);
  Path star;
  for (int i = 0; i < 10; ++i) {
    double a = i * std::numbers::pi / 5, r = i % 2 ? 50 : 110;
    Point p{static_cast<float>(200 + r * std::cos(a)), static_cast<float>(125 + r * std::sin(a))};
    if (i == 0)
      star.moveTo(p);
    else
      star.lineTo(p);
  }
  star.close();
  paths.push_back(star);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-20, 20);
  Path scribble;
  Point p{50, 125};
  scribble.moveTo(p);
  for (int i = 0; i < 40; ++i) {
    Point c1 = p + Point(d(rng), d(rng)), c2 = p + Point(d(rng) + 8, d(rng));
    p = p + Point(8, d(rng) * 0.5f);
    scribble.cubicTo(c1, c2, p);
  }
  paths.push_back(scribble);
  return paths;
}

}  // namespace pathgeom::bench
