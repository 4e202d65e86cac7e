#include "vexa/src/gpu/path_rasterizer.h"

#include <cmath>
#include <cstring>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/ft_path.h"
#include "vexa/src/text/ft_library.h"

namespace vexa {

const uint8_t* GetSRGBCoverageTable() {
  static const auto* table = [] {
    auto* values = new uint8_t[256];
    values[0] = 0;
    values[255] = 255;
    for (int i = 1; i < 255; ++i) {
      float v = static_cast<float>(i) / 255.0f;
      float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
      values[i] = static_cast<uint8_t>(std::round(255.0f * e));
    }
    return values;
  }();
  return table;
}

void WriteGraySpans(int y, int count, const FT_Span* spans, void* user) {
  if (count <= 0) {
    return;
  }
  auto* target = static_cast<GraySpanTarget*>(user);
  uint8_t* row = target->lastRow - static_cast<ptrdiff_t>(y) * target->rowBytes;
  for (int i = 0; i < count; ++i) {
    if (spans[i].len > 0) {
      std::memset(row + spans[i].x, target->table[spans[i].coverage], spans[i].len);
    }
  }
}

void PathToFTPath(const Path& path, FTPath* ftPath) {
  for (PathIterator it(path); !it.done(); it.next()) {
    const Point* p = it.points();
    switch (it.verb()) {
      case PathVerb::Move:
        ftPath->moveTo(p[0]);
        break;
      case PathVerb::Line:
        ftPath->lineTo(p[1]);
        break;
      case PathVerb::Quad:
        ftPath->quadTo(p[1], p[2]);
        break;
      case PathVerb::Conic: {
        auto quads = Path::ConvertConicToQuads(p[0], p[1], p[2], it.conicWeight(), 2);
        for (size_t i = 1; i + 1 < quads.size(); i += 2) {
          ftPath->quadTo(quads[i], quads[i + 1]);
        }
        break;
      }
      case PathVerb::Cubic:
        ftPath->cubicTo(p[1], p[2], p[3]);
        break;
      case PathVerb::Close:
        ftPath->close();
        break;
      case PathVerb::Done:
        break;
    }
  }
}

std::shared_ptr<PathRasterizer> PathRasterizer::Make(int width, int height, std::shared_ptr<Shape> shape,
                                                     bool antiAlias, bool needsGammaCorrection) {
  if (width < 1 || height < 1 || shape == nullptr) {
    return nullptr;
  }
  return std::shared_ptr<PathRasterizer>(
      new PathRasterizer(width, height, std::move(shape), antiAlias, needsGammaCorrection));
}

std::shared_ptr<PathRasterizer> PathRasterizer::MakeFrom(int width, int height, Path path, bool antiAlias,
                                                         const Matrix* matrix, bool needsGammaCorrection) {
  auto shape = Shape::MakeFrom(std::move(path));
  if (matrix != nullptr) shape = Shape::ApplyMatrix(std::move(shape), *matrix);
  return Make(width, height, std::move(shape), antiAlias, needsGammaCorrection);
}

PathRasterizer::PathRasterizer(int width, int height, std::shared_ptr<Shape> shape, bool antiAlias,
                               bool needsGammaCorrection)
    : ImageCodec(width, height, Orientation::TopLeft, nullptr),
      shape_(std::move(shape)),
      antiAlias_(antiAlias),
      needsGammaCorrection_(needsGammaCorrection) {}

bool PathRasterizer::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                                  std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  // Coverage is one byte a pixel; any other layout would be written as if it were one.
  if (dstPixels == nullptr || colorType != ColorType::Alpha8) {
    return false;
  }
  Path path = shape_->getPath();
  if (path.isEmpty()) {
    return false;
  }
  const int w = width();
  const int h = height();
  if (dstRowBytes == 0) {
    dstRowBytes = static_cast<size_t>(w);
  }
  if (dstRowBytes < static_cast<size_t>(w)) {
    return false;
  }
  Matrix flip = Matrix::MakeScale(1, -1);
  flip.postTranslate(0, static_cast<float>(h));
  path.transform(flip);
  if (path.isInverseFillType()) {
    Path clip;
    clip.addRect(Rect::MakeWH(static_cast<float>(w), static_cast<float>(h)));
    path.addPath(clip, PathOp::XOR);
  }
  auto* dst = static_cast<uint8_t*>(dstPixels);
  ImageInfo::Make(w, h, ColorType::Alpha8, AlphaType::Premultiplied, dstRowBytes).clearPixels(dst);
  FTPath ftPath;
  PathToFTPath(path, &ftPath);
  auto fill = path.getFillType();
  ftPath.setEvenOdd(fill == PathFillType::EvenOdd || fill == PathFillType::InverseEvenOdd);
  auto outlines = ftPath.getOutlines();
  FT_Library library = FTLibrary::Get();
  if (library == nullptr) {
    return false;
  }
  for (auto& outline : outlines) {
    if (antiAlias_ && needsGammaCorrection_) {
      GraySpanTarget target;
      target.lastRow = dst + dstRowBytes * static_cast<size_t>(h - 1);
      target.rowBytes = static_cast<int32_t>(dstRowBytes);
      target.table = GetSRGBCoverageTable();
      FT_Raster_Params params = {};
      params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
      params.gray_spans = &WriteGraySpans;
      params.user = &target;
      params.clip_box = {0, 0, w, h};
      FT_Outline_Render(library, &outline->outline, &params);
    } else {
      FT_Bitmap bitmap = MakeCoverageBitmap(dst, w, h, dstRowBytes);
      FT_Outline_Get_Bitmap(library, &outline->outline, &bitmap);
    }
  }
  if (!antiAlias_) {
    for (int y = 0; y < h; ++y) {
      uint8_t* row = dst + static_cast<size_t>(y) * dstRowBytes;
      for (int x = 0; x < w; ++x) {
        row[x] = row[x] >= 128 ? 255 : 0;
      }
    }
  }
  (void)alphaType;
  (void)dstColorSpace;  // coverage masks carry no colour
  return true;
}

}  // namespace vexa
