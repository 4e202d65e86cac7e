#pragma once

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

// Local positions ("aPosition") mapped to the device by a view matrix, an optional per-vertex
// coverage ("inCoverage") and one uniform colour.
class DefaultGeometryProcessor final : public GeometryProcessor {
 public:
  static DefaultGeometryProcessor* Make(BlockAllocator* allocator, const Color& color, AAType aaType,
                                        const Matrix& viewMatrix, const Matrix& uvMatrix);

  std::string name() const override { return "DefaultGeometryProcessor"; }
  bool hasPerspectiveLocalCoords() const override { return uvMatrix_.hasPerspective(); }
  void onComputeProcessorKey(BytesKey* key) const override {
    key->write(static_cast<uint32_t>(aaType_ == AAType::Coverage ? 1 : 0));
  }
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  DefaultGeometryProcessor(const Color& color, AAType aaType, const Matrix& viewMatrix,
                           const Matrix& uvMatrix);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute coverage_;
  Color color_;
  AAType aaType_;
  Matrix viewMatrix_;
  Matrix uvMatrix_;
};

}  // namespace vexa
