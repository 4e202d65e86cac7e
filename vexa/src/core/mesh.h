#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {

class Shape;

enum class MeshTopology : int32_t { Triangles = 0, TriangleStrip = 1 };

// Triangles to draw: either vertex arrays of their own (positions with optional texture
// coordinates, colours and 16-bit indices) or the triangulation of a shape. Immutable and shared;
// its unique key lets the GPU keep its buffers from frame to frame.
class Mesh {
 public:
  // A copy of the arrays. Null without positions, without vertices, or with an index that names
  // no vertex.
  static std::shared_ptr<Mesh> MakeCopy(MeshTopology topology, int vertexCount, const Point* positions,
                                        const Color* colors = nullptr, const Point* texCoords = nullptr,
                                        int indexCount = 0, const uint16_t* indices = nullptr);
  // The triangles of the shape's fill, with coverage at its edges when antiAlias is set. Null for
  // a null shape.
  static std::shared_ptr<Mesh> MakeFromShape(std::shared_ptr<Shape> shape, bool antiAlias);

  virtual ~Mesh() = default;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  virtual Rect bounds() const = 0;
  virtual bool isFromShape() const = 0;
  // Whether the vertices carry a coverage value (anti-aliased shape triangles).
  virtual bool hasCoverage() const = 0;

  const UniqueKey& uniqueKey() const { return uniqueKey_; }
  bool antiAlias() const { return antiAlias_; }

 protected:
  explicit Mesh(bool antiAlias) : uniqueKey_(UniqueKey::Make()), antiAlias_(antiAlias) {}

 private:
  UniqueKey uniqueKey_;
  bool antiAlias_ = false;
};

class VertexMesh final : public Mesh {
 public:
  Rect bounds() const override { return bounds_; }
  bool isFromShape() const override { return false; }
  bool hasCoverage() const override { return false; }

  MeshTopology topology() const { return topology_; }
  int vertexCount() const { return static_cast<int>(positions_.size()); }
  int indexCount() const { return static_cast<int>(indices_.size()); }
  const Point* positions() const { return positions_.data(); }
  // Null when absent.
  const Point* texCoords() const { return texCoords_.empty() ? nullptr : texCoords_.data(); }
  const Color* colors() const { return colors_.empty() ? nullptr : colors_.data(); }
  const uint16_t* indices() const { return indices_.empty() ? nullptr : indices_.data(); }
  bool hasTexCoords() const { return !texCoords_.empty(); }
  bool hasColors() const { return !colors_.empty(); }
  // Bytes per vertex on the GPU: position, then texture coordinates and a packed colour when
  // present.
  size_t vertexStride() const { return 8 + (hasTexCoords() ? 8 : 0) + (hasColors() ? 4 : 0); }

 private:
  friend class Mesh;
  VertexMesh() : Mesh(false) {}

  MeshTopology topology_ = MeshTopology::Triangles;
  std::vector<Point> positions_;
  std::vector<Point> texCoords_;
  std::vector<Color> colors_;
  std::vector<uint16_t> indices_;
  Rect bounds_ = {};
};

class ShapeMesh final : public Mesh {
 public:
  Rect bounds() const override;
  bool isFromShape() const override { return true; }
  bool hasCoverage() const override { return antiAlias(); }

  const std::shared_ptr<Shape>& shape() const { return shape_; }

 private:
  friend class Mesh;
  ShapeMesh(std::shared_ptr<Shape> shape, bool antiAlias) : Mesh(antiAlias), shape_(std::move(shape)) {}

  std::shared_ptr<Shape> shape_;
};

}  // namespace vexa
