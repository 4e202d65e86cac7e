#include "vexa/src/gpu/shape_rasterizer.h"

#include <algorithm>
#include <vector>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/path_rasterizer.h"
#include "vexa/src/gpu/path_triangulation.h"

namespace vexa {
namespace {

// The largest side of a mask rasterized for a shape that is not inverse-filled.
constexpr int kMaxMaskSize = 4096;

std::shared_ptr<Data> Triangulate(const Path& path, const Rect& clipBounds, bool antiAlias) {
  std::vector<float> vertices;
  const int count = antiAlias ? PathTriangulation::ToAATriangles(path, clipBounds, &vertices)
                              : PathTriangulation::ToTriangles(path, clipBounds, &vertices);
  if (count <= 0 || vertices.empty()) return nullptr;
  return Data::MakeWithCopy(vertices.data(), vertices.size() * sizeof(float));
}

}  // namespace

std::shared_ptr<ShapeBuffer> ShapeRasterizer::getData() const {
  if (shape_ == nullptr) return nullptr;
  Path path = shape_->getPath();
  if (path.isEmpty() && path.isInverseFillType()) {
    // An empty inverse fill covers everything.
    Path area;
    area.addRect(Rect::MakeWH(static_cast<float>(width_), static_cast<float>(height_)));
    path = area;
  }
  if (PathTriangulation::ShouldTriangulate(path)) return makeTriangles(path);
  // A mask is only as large as the shape's bounds, which can far exceed its path's (a perspective
  // matrix maps the bounds' corners beyond the vanishing line): such a shape is triangulated
  // rather than rasterized into a mask of that size.
  if (!path.isInverseFillType() && std::max(width_, height_) > kMaxMaskSize) return makeTriangles(path);
  return makeImageBuffer();
}

std::shared_ptr<ShapeBuffer> ShapeRasterizer::makeTriangles(const Path& path) const {
  auto triangles =
      Triangulate(path, Rect::MakeWH(static_cast<float>(width_), static_cast<float>(height_)), aaType_ == 1);
  if (triangles == nullptr) return nullptr;
  auto buffer = std::make_shared<ShapeBuffer>();
  buffer->triangles = std::move(triangles);
  return buffer;
}

std::shared_ptr<ShapeBuffer> ShapeRasterizer::makeImageBuffer() const {
  auto rasterizer = PathRasterizer::Make(width_, height_, shape_, aaType_ != 0, false);
  if (rasterizer == nullptr) {
    PrintError("ShapeRasterizer::makeImageBuffer() Failed to create the PathRasterizer!");
    return nullptr;
  }
  auto imageBuffer = rasterizer->onMakeBuffer(true);
  if (imageBuffer == nullptr) return nullptr;
  auto buffer = std::make_shared<ShapeBuffer>();
  buffer->imageBuffer = std::move(imageBuffer);
  return buffer;
}

std::shared_ptr<Data> ShapeTriangulator::getData() const {
  if (shape_ == nullptr) return nullptr;
  const Path path = shape_->getPath();
  if (path.isEmpty()) return nullptr;
  return Triangulate(path, path.getBounds(), aaType_ == 1);
}

}  // namespace vexa
