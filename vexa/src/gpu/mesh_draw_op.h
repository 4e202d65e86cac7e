#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"

namespace vexa {

// Draws the triangles or triangle strip of a mesh proxy, indexed when the mesh has indices, with
// the mesh's colours or one colour.
class MeshDrawOp final : public StandardDrawOp {
 public:
  // Placed in the drawing allocator of the mesh's context; null for a null proxy.
  static PlacementPtr<MeshDrawOp> Make(std::shared_ptr<GPUMeshProxy> meshProxy, const Color& color,
                                       const Matrix& viewMatrix);

  MeshDrawOp(BlockAllocator* allocator, std::shared_ptr<GPUMeshProxy> meshProxy, const Color& color,
             const Matrix& viewMatrix);

  bool hasCoverage() const override { return meshProxy_->hasCoverage(); }
  uint32_t type() const override { return 5; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  std::shared_ptr<GPUMeshProxy> meshProxy_;
  Color color_;
  Matrix viewMatrix_;
};

}  // namespace vexa
