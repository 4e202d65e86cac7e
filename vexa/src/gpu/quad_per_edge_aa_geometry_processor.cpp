#include "vexa/src/gpu/quad_per_edge_aa_geometry_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

QuadPerEdgeAAGeometryProcessor* QuadPerEdgeAAGeometryProcessor::Make(BlockAllocator* allocator, int width,
                                                                     int height, AAType aaType,
                                                                     std::optional<Color> commonColor,
                                                                     std::optional<Matrix> uvMatrix,
                                                                     bool hasSubset) {
  return MakeInAllocator<QuadPerEdgeAAGeometryProcessor>(allocator, width, height, aaType, commonColor,
                                                         uvMatrix, hasSubset);
}

QuadPerEdgeAAGeometryProcessor::QuadPerEdgeAAGeometryProcessor(int width, int height, AAType aaType,
                                                               std::optional<Color> commonColor,
                                                               std::optional<Matrix> uvMatrix, bool hasSubset)
    : GeometryProcessor(ProcessorClassID<QuadPerEdgeAAGeometryProcessor>()),
      position_{"aPosition", VertexFormat::Float2},
      width_(width),
      height_(height),
      aaType_(aaType),
      commonColor_(commonColor),
      uvMatrix_(uvMatrix),
      hasSubset_(hasSubset) {
  if (aaType == AAType::Coverage) coverage_ = {"inCoverage", VertexFormat::Float};
  if (!uvMatrix) uvCoord_ = {"uvCoord", VertexFormat::Float2};
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  if (hasSubset) subset_ = {"texSubset", VertexFormat::Float4};
  const Attribute attributes[] = {position_, coverage_, uvCoord_, color_, subset_};
  setVertexAttributes(attributes, 5);
}

void QuadPerEdgeAAGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  uint32_t flags = aaType_ == AAType::Coverage ? 1 : 0;
  flags |= commonColor_ ? 2 : 0;
  flags |= uvMatrix_ ? 4 : 0;
  flags |= hasSubset_ ? 8 : 0;
  flags |= (uvMatrix_ && hasSubset_) ? 16 : 0;
  key->write(flags);
}

void QuadPerEdgeAAGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* varyingHandler = args.varyingHandler;
  varyingHandler->emitAttributes(*this);
  const auto& source = uvCoord_.name.empty() ? position_ : uvCoord_;
  emitTransforms(args, vertBuilder, varyingHandler, args.uniformHandler,
                 ShaderVar(source.name, SLType::Float2));
  emitCoverage(args, coverage_);
  emitColor(args, commonColor_.has_value(), color_);
  vertBuilder->emitNormalizedPosition(position_.name);
}

void QuadPerEdgeAAGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                             FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(uvMatrix_ ? *uvMatrix_ : Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

void QuadPerEdgeAAGeometryProcessor::onEmitTransform(EmitArgs& args, VertexShaderBuilder* vertBuilder,
                                                     VaryingHandler* varyingHandler,
                                                     UniformHandler* uniformHandler,
                                                     const std::string& matrixName, bool isPerspective,
                                                     int index) const {
  if (index != 0 || subset_.name.empty()) return;
  auto varying = varyingHandler->addVarying("vTexSubset", SLType::Float4, true);
  std::string matrix = matrixName;
  if (uvCoord_.name.empty()) {
    matrix = uniformHandler->addUniform("texSubsetMatrix", UniformFormat::Float3x3, ShaderStage::Vertex);
  }
  vertBuilder->codeAppendf("highp vec2 %s = %s.xy;", "srcLT", subset_.name.c_str());
  vertBuilder->codeAppendf("highp vec2 %s = %s.zw;", "srcRB", subset_.name.c_str());
  vertBuilder->emitTransformedPoint("perspLT", "srcLT", matrix, isPerspective);
  vertBuilder->emitTransformedPoint("perspRB", "srcRB", matrix, isPerspective);
  vertBuilder->codeAppend("highp vec4 subset = vec4(perspLT, perspRB);");
  vertBuilder->codeAppend("subset = vec4(min(subset.xy, subset.zw), max(subset.xy, subset.zw));");
  vertBuilder->codeAppendf("%s = subset;", varying.name.c_str());
  if (args.subsetVaryingName != nullptr) *args.subsetVaryingName = varying.name;
}

void QuadPerEdgeAAGeometryProcessor::onSetTransformData(UniformData* vertexUniformData,
                                                        const CoordTransform* transform, int index) const {
  if (index != 0 || subset_.name.empty() || !uvCoord_.name.empty()) return;
  vertexUniformData->setData("texSubsetMatrix", ToFloat3x3Columns(transform->getTotalMatrix()));
}

}  // namespace vexa
