#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/gpu/layer_content.h"

namespace vexa {

class Canvas;
class Image;
class Shape;

// How a geometry content draws its shape.
enum class DrawStyle : int32_t { Fill = 0, Stroke = 1, FillAndStroke = 2 };

// The silhouette of a layer's content grown or shrunk by a spread, as an image placed at `offset`
// from the source origin. `collapsed` tells that the spread made the shape vanish.
struct ContentShapeImage {
  std::shared_ptr<Image> image;
  Point offset;
  bool collapsed = false;
};

// What a layer offers for its content silhouette: its contents (searched in order), the scale its
// content is drawn at and the frame of its image.
struct ContentShapeSource {
  std::vector<const LayerContent*> contents;
  float contentScale = 1;
  Point frameOrigin;
  int frameWidth = 0;
  int frameHeight = 0;
};

// How far a stroke reaches outside the shape it follows.
float StrokeOutset(float strokeWidth, StrokeAlign strokeAlign);
// The rounded rectangle moved out by d on every side (in for negative d), radii kept non-negative;
// empty when nothing is left.
RRect OutsetRRect(const RRect& rRect, float d);
// The innermost shape under matrix wrappers and the product of their matrices.
std::pair<std::shared_ptr<Shape>, Matrix> FlattenMatrixShapes(std::shared_ptr<Shape> shape);
bool IsCollapsedBySpread(const std::shared_ptr<Shape>& shape, DrawStyle style, float strokeWidth,
                         StrokeAlign strokeAlign, float spread);
// Draws the rounded rectangle in opaque white with the style, stroke alignment and spread.
void DrawStyledRRect(Canvas* canvas, const RRect& rRect, DrawStyle style, StrokeAlign strokeAlign,
                     float strokeWidth, float spread);
ContentShapeImage MakeContentShapeImage(const ContentShapeSource& source, float spread);

}  // namespace vexa

namespace vexa {

struct StyleDrawSource;

// The contour among a style's extra sources grown (positive spread) or shrunk (negative) by the
// spread in layer units, with its offset in source pixels. `collapsed` tells that the shrinking
// left nothing; no image when the source holds no contour. The edge is moved by thresholding a
// Gaussian blur of the coverage, so corners come out rounded.
ContentShapeImage ContourWithSpread(const StyleDrawSource& source, float spread);

}  // namespace vexa
