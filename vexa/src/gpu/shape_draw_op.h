#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gpu_shape_proxy.h"

namespace vexa {

class ColorSpace;
struct VertexBufferView;

// What the plain and instanced shape ops share: the shape's geometry is either triangles, drawn
// directly, or a coverage mask, drawn as one quad of the mask's size through a texture effect on
// the mask.
class ShapeDrawOpBase : public StandardDrawOp {
 public:
  bool hasCoverage() const override { return true; }
  const std::shared_ptr<GPUShapeProxy>& shapeProxy() const { return shapeProxy_; }

 protected:
  ShapeDrawOpBase(BlockAllocator* allocator, std::shared_ptr<GPUShapeProxy> shapeProxy,
                  const Matrix& uvMatrix, AAType aaType);
  // Makes the mask quad's vertices when the proxy has a mask texture.
  void makeMaskVertexBuffer(Context* context);
  // The matrix from the geometry's positions to the fragment processors' local coordinates, and
  // the anti-aliasing the geometry processor applies; false when the geometry cannot be drawn.
  // For a mask, the texture effect on it joins the coverage processors.
  bool prepareGeometry(Matrix* localMatrix, AAType* aaType);
  // Binds the triangles or the mask quad; the vertex count to draw, or 0 for nothing.
  uint32_t bindGeometry(RenderPass* renderPass, PrimitiveType* primitive);

  std::shared_ptr<GPUShapeProxy> shapeProxy_;
  std::shared_ptr<VertexBufferView> maskVertexBuffer_;
  Matrix uvMatrix_;
};

// Draws one shape once with one colour (premultiplied, in the destination colour space).
class ShapeDrawOp final : public ShapeDrawOpBase {
 public:
  // Placed in the drawing allocator of the proxy's context; null for a null proxy.
  static PlacementPtr<ShapeDrawOp> Make(std::shared_ptr<GPUShapeProxy> shapeProxy, const Color& color,
                                        const Matrix& uvMatrix, AAType aaType);

  ShapeDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUShapeProxy> shapeProxy, const Color& color,
              const Matrix& uvMatrix, AAType aaType);

  uint32_t type() const override { return 2; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  Color color_;
};

// Draws one shape many times in one instanced draw, each copy moved by its own device offset and,
// with colours, coloured on its own.
class ShapeInstancedDrawOp final : public ShapeDrawOpBase {
 public:
  // Null for no instances, no offsets or no proxy, or when the instances cannot be stored.
  static PlacementPtr<ShapeInstancedDrawOp> Make(std::shared_ptr<GPUShapeProxy> shapeProxy,
                                                 const Point* offsets, const Color* colors, size_t count,
                                                 const Matrix& uvMatrix, const Matrix& viewMatrix,
                                                 AAType aaType, std::shared_ptr<ColorSpace> dstColorSpace);

  ShapeInstancedDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUShapeProxy> shapeProxy, bool hasColors,
                       size_t count, const Matrix& uvMatrix, const Matrix& viewMatrix, AAType aaType);

  uint32_t type() const override { return 8; }
  size_t instanceCount() const { return instanceCount_; }
  bool hasColors() const { return hasColors_; }
  const std::shared_ptr<VertexBufferView>& instanceBuffer() const { return instanceBuffer_; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  std::shared_ptr<VertexBufferView> instanceBuffer_;
  bool hasColors_ = false;
  size_t instanceCount_ = 0;
  Matrix viewMatrix_;
};

}  // namespace vexa
