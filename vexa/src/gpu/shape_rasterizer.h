#pragma once

#include <memory>

#include "vexa/src/core/data.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/data_source.h"

namespace vexa {

// A filled shape ready for the GPU: triangles or a coverage mask, exactly one of them set.
struct ShapeBuffer {
  std::shared_ptr<Data> triangles;
  std::shared_ptr<ImageBuffer> imageBuffer;
};

// Turns a shape, already placed with its area at (0, 0, width, height), into triangles (8-byte
// vertices, or 12-byte ones with coverage when aaType is 1) or an alpha mask, whichever suits its
// size and complexity. May run on a worker thread.
class ShapeRasterizer final : public DataSource<ShapeBuffer> {
 public:
  ShapeRasterizer(int width, int height, std::shared_ptr<Shape> shape, int aaType)
      : width_(width), height_(height), shape_(std::move(shape)), aaType_(aaType) {}

  std::shared_ptr<ShapeBuffer> getData() const override;

 private:
  std::shared_ptr<ShapeBuffer> makeTriangles(const Path& path) const;
  std::shared_ptr<ShapeBuffer> makeImageBuffer() const;

  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<Shape> shape_;
  int aaType_ = 0;
};

// The triangles of the shape behind a mesh, clipped to the path's own bounds.
class ShapeTriangulator final : public DataSource<Data> {
 public:
  ShapeTriangulator(std::shared_ptr<Shape> shape, int aaType) : shape_(std::move(shape)), aaType_(aaType) {}

  std::shared_ptr<Data> getData() const override;

 private:
  std::shared_ptr<Shape> shape_;
  int aaType_ = 0;
};

}  // namespace vexa
