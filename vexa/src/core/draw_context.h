#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class ClipStack;
class GlyphRunList;
class Image;
class ImageFilter;
class Mesh;
class Paint;
class Path;
class Picture;
class Shape;
struct RRect;
struct Stroke;

// How strictly an image-rectangle draw keeps its samples inside the source rectangle.
enum class SrcRectConstraint : int32_t { Strict = 0, Fast = 1 };

// A drawing target: the GPU render context, the recorder that makes pictures, the exporters and
// the bounds measurer all take draws through this one interface. Every draw arrives with the
// full state in force (matrix, clip, paint and, where the draw takes one, an optional stroke).
class DrawContext {
 public:
  virtual ~DrawContext() = default;

  // Covers everything inside the clip.
  virtual void drawFill(const Paint& paint) = 0;
  virtual void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                        const Stroke* stroke) = 0;
  virtual void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                         const Stroke* stroke) = 0;
  virtual void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                        const Paint& paint) = 0;
  virtual void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                         const Paint& paint, const Stroke* stroke) = 0;
  virtual void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                        const Paint& paint) = 0;
  virtual void drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling, const Matrix& matrix,
                         const ClipStack& clip, const Paint& paint) = 0;
  // `extra`, when given, is a further rectangle the caller limits sampling to.
  virtual void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                             const SamplingOptions& sampling, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint, SrcRectConstraint constraint, const Rect* extra) = 0;
  virtual void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                const ClipStack& clip, const Paint& paint, const Stroke* stroke) = 0;
  // Replays the picture into this context under the matrix and clip.
  virtual void drawPicture(std::shared_ptr<Picture> picture, const Matrix& matrix, const ClipStack& clip);
  virtual void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                         const Matrix& matrix, const ClipStack& clip, const Paint& paint) = 0;
};

}  // namespace vexa
