#pragma once

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include FT_FREETYPE_H
#include FT_IMAGE_H
#include FT_BITMAP_H

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"

namespace vexa {

class Shape;
class FTPath;

// Linear coverage to sRGB-encoded coverage, for gamma-correct masks. Built once.
const uint8_t* GetSRGBCoverageTable();

// Where WriteGraySpans writes: FreeType counts rows upwards, so row y is lastRow - y * rowBytes.
struct GraySpanTarget {
  uint8_t* lastRow = nullptr;
  int32_t rowBytes = 0;
  const uint8_t* table = nullptr;
};

// FreeType's gray span callback; `user` is a GraySpanTarget.
void WriteGraySpans(int y, int count, const FT_Span* spans, void* user);

// The path's verbs as FreeType outline data (conics become quadratics).
void PathToFTPath(const Path& path, FTPath* ftPath);

// An alpha mask of a shape's filled path, rendered with FreeType's scan-line rasterizer when
// its pixels are read. Immutable; may be decoded on any thread.
class PathRasterizer final : public ImageCodec {
 public:
  // Null when width or height is below 1 or the shape is null.
  static std::shared_ptr<PathRasterizer> Make(int width, int height, std::shared_ptr<Shape> shape,
                                              bool antiAlias, bool needsGammaCorrection);
  // A rasterizer of the path's shape under the matrix when given; null for an empty path that is
  // not inverse-filled, or a size below 1.
  static std::shared_ptr<PathRasterizer> MakeFrom(int width, int height, Path path, bool antiAlias,
                                                  const Matrix* matrix, bool needsGammaCorrection);

  bool isAlphaOnly() const override { return true; }
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;

 private:
  PathRasterizer(int width, int height, std::shared_ptr<Shape> shape, bool antiAlias,
                 bool needsGammaCorrection);

  std::shared_ptr<Shape> shape_;
  bool antiAlias_ = true;
  bool needsGammaCorrection_ = false;
};

}  // namespace vexa
