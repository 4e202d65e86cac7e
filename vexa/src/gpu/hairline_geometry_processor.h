#pragma once

#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

class BlockAllocator;

// What the two hairline processors share: one colour, a coverage factor, the view matrix, the
// matrix from device positions to the fragment processors' local coordinates, and a hard edge at
// one half without anti-aliasing.
class HairlineGeometryProcessor : public GeometryProcessor {
 public:
  void onComputeProcessorKey(BytesKey* key) const override {
    key->write(static_cast<uint32_t>(aaType_ == AAType::Coverage ? 1 : 0));
  }
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 protected:
  HairlineGeometryProcessor(uint32_t classID, const char* edgeName, VertexFormat edgeFormat,
                            const Color& color, const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                            float coverage, AAType aaType);

  // The common steps around the processor's edge code, which leaves the coverage in "edgeAlpha".
  template <typename EmitEdge>
  void emitHairline(EmitArgs& args, EmitEdge emitEdge) const;

  Color color_;
  Matrix viewMatrix_;
  std::optional<Matrix> uvMatrix_;
  float coverage_ = 1;
  AAType aaType_ = AAType::None;
  Attribute position_;
  Attribute edge_;
};

// Straight hairline segments: coverage is the magnitude of the interpolated edge value, up to 1.
class HairlineLineGeometryProcessor : public HairlineGeometryProcessor {
 public:
  static HairlineLineGeometryProcessor* Make(BlockAllocator* allocator, const Color& color,
                                             const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                                             float coverage, AAType aaType);

  std::string name() const override { return "HairlineLineGeometryProcessor"; }

 public:
  HairlineLineGeometryProcessor(const Color& color, const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                                float coverage, AAType aaType);
};

class GLSLHairlineLineGeometryProcessor final : public HairlineLineGeometryProcessor {
 public:
  using HairlineLineGeometryProcessor::HairlineLineGeometryProcessor;
  void emitCode(EmitArgs& args) const override;
};

// Quadratic hairline segments: coverage falls from 1 on the curve u * u = v to 0 one pixel away,
// the distance estimated from the implicit function and its screen-space gradient.
class HairlineQuadGeometryProcessor : public HairlineGeometryProcessor {
 public:
  static HairlineQuadGeometryProcessor* Make(BlockAllocator* allocator, const Color& color,
                                             const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                                             float coverage, AAType aaType);

  std::string name() const override { return "HairlineQuadGeometryProcessor"; }

 public:
  HairlineQuadGeometryProcessor(const Color& color, const Matrix& viewMatrix, std::optional<Matrix> uvMatrix,
                                float coverage, AAType aaType);
};

class GLSLHairlineQuadGeometryProcessor final : public HairlineQuadGeometryProcessor {
 public:
  using HairlineQuadGeometryProcessor::HairlineQuadGeometryProcessor;
  void emitCode(EmitArgs& args) const override;
};

}  // namespace vexa
