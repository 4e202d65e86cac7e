#include "vexa/src/gpu/ellipse_geometry_processor.h"

#include <string>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {
namespace {

// The signed distance to the ellipse in pixels from its implicit value `test` (|offset|^2 - 1, the
// offset in radii) and the reciprocal length `invlen` of its gradient. The first-order estimate
// test * invlen is (d^2 - r^2) / 2d for a circle, which is short by (d - r)^2 / 2d: a pixel whose
// centre lies half a pixel from an edge of a small radius loses part of its coverage. Scaling it
// by 2 sqrt(test + 1) / (sqrt(test + 1) + 1) gives d - r exactly for circles and along the axes
// of ellipses, where straight edges meet the corners.
// Reciprocal radii at least this large stand for a zero inner radius.
constexpr float kDegenerateReciprocal = 999999.0f;

std::string EllipseDistance(const char* test, const char* invlen) {
  return std::string("(") + test + "*" + invlen + "*(2.0*sqrt(" + test + "+1.0)/(sqrt(" + test +
         "+1.0)+1.0)))";
}

}  // namespace
EllipseGeometryProcessor* EllipseGeometryProcessor::Make(BlockAllocator* allocator, bool stroke,
                                                         std::optional<Color> commonColor) {
  return MakeInAllocator<EllipseGeometryProcessor>(allocator, stroke, commonColor);
}

EllipseGeometryProcessor::EllipseGeometryProcessor(bool stroke, std::optional<Color> commonColor)
    : GeometryProcessor(ProcessorClassID<EllipseGeometryProcessor>()),
      position_{"inPosition", VertexFormat::Float2},
      ellipseOffset_{"inEllipseOffset", VertexFormat::Float2},
      ellipseRadii_{"inEllipseRadii", VertexFormat::Float4},
      stroke_(stroke),
      commonColor_(commonColor) {
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  const Attribute attributes[] = {position_, color_, ellipseOffset_, ellipseRadii_};
  setVertexAttributes(attributes, 4);
}

void EllipseGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>((stroke_ ? 1 : 0) + (commonColor_ ? 2 : 0)));
}

void EllipseGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  auto offsets = PassThroughAttribute(args, "EllipseOffsets", SLType::Float2, ellipseOffset_);
  auto radii = PassThroughAttribute(args, "EllipseRadii", SLType::Float4, ellipseRadii_);
  emitColor(args, commonColor_.has_value(), color_);
  vertBuilder->emitNormalizedPosition(position_.name);
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  const char* o = offsets.name.c_str();
  const char* r = radii.name.c_str();
  fragBuilder->codeAppendf("highp vec2 offset = %s.xy;", o);
  if (stroke_) fragBuilder->codeAppendf("offset *= %s.xy;", r);
  fragBuilder->codeAppend("highp float test = dot(offset, offset) - 1.0;");
  fragBuilder->codeAppendf("highp vec2 grad = 2.0*offset*%s.xy;", r);
  fragBuilder->codeAppend("highp float grad_dot = dot(grad, grad);");
  fragBuilder->codeAppend("grad_dot = max(grad_dot, 1.1755e-38);");
  fragBuilder->codeAppend("highp float invlen = inversesqrt(grad_dot);");
  fragBuilder->codeAppendf("highp float edgeAlpha = clamp(0.5-%s, 0.0, 1.0);",
                           EllipseDistance("test", "invlen").c_str());
  if (stroke_) {
    fragBuilder->codeAppendf("offset = %s.xy*%s.zw;", o, r);
    fragBuilder->codeAppend("test = dot(offset, offset) - 1.0;");
    fragBuilder->codeAppendf("grad = 2.0*offset*%s.zw;", r);
    fragBuilder->codeAppend("grad_dot = dot(grad, grad);");
    fragBuilder->codeAppend("invlen = inversesqrt(grad_dot);");
    fragBuilder->codeAppendf("edgeAlpha *= clamp(0.5+%s, 0.0, 1.0);",
                             EllipseDistance("test", "invlen").c_str());
  }
  fragBuilder->codeAppendf("%s = vec4(edgeAlpha);", args.outputCoverage.c_str());
}

void EllipseGeometryProcessor::setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
                                       FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

ComplexEllipseGeometryProcessor* ComplexEllipseGeometryProcessor::Make(BlockAllocator* allocator, bool stroke,
                                                                       std::optional<Color> commonColor) {
  return MakeInAllocator<ComplexEllipseGeometryProcessor>(allocator, stroke, commonColor);
}

ComplexEllipseGeometryProcessor::ComplexEllipseGeometryProcessor(bool stroke,
                                                                 std::optional<Color> commonColor)
    : GeometryProcessor(ProcessorClassID<ComplexEllipseGeometryProcessor>()),
      position_{"inPosition", VertexFormat::Float2},
      ellipseOffset_{"inEllipseOffset", VertexFormat::Float2},
      ellipseRadii_{"inEllipseRadii", VertexFormat::Float4},
      edgeDist_{"inEdgeDist", VertexFormat::Float2},
      stroke_(stroke),
      commonColor_(commonColor) {
  if (!commonColor) color_ = {"inColor", VertexFormat::UByte4Normalized};
  if (stroke) strokeWidth_ = {"inStrokeWidth", VertexFormat::Float2};
  const Attribute attributes[] = {position_, color_, ellipseOffset_, ellipseRadii_, edgeDist_, strokeWidth_};
  setVertexAttributes(attributes, 6);
}

void ComplexEllipseGeometryProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>((stroke_ ? 1 : 0) + (commonColor_ ? 2 : 0)));
}

void ComplexEllipseGeometryProcessor::emitCode(EmitArgs& args) const {
  auto* vertBuilder = args.vertBuilder;
  auto* fragBuilder = args.fragBuilder;
  args.varyingHandler->emitAttributes(*this);
  auto offsets = PassThroughAttribute(args, "EllipseOffsets", SLType::Float2, ellipseOffset_);
  auto radii = PassThroughAttribute(args, "EllipseRadii", SLType::Float4, ellipseRadii_);
  auto edgeDist = PassThroughAttribute(args, "EdgeDist", SLType::Float2, edgeDist_);
  Varying strokeWidth;
  if (stroke_) strokeWidth = PassThroughAttribute(args, "StrokeWidth", SLType::Float2, strokeWidth_);
  emitColor(args, commonColor_.has_value(), color_);
  vertBuilder->emitNormalizedPosition(position_.name);
  emitTransforms(args, vertBuilder, args.varyingHandler, args.uniformHandler,
                 ShaderVar(position_.name, SLType::Float2));
  const char* r = radii.name.c_str();
  fragBuilder->codeAppendf("highp vec2 offset = %s.xy;", offsets.name.c_str());
  fragBuilder->codeAppendf("highp vec2 eDist = %s;", edgeDist.name.c_str());
  fragBuilder->codeAppend("bool hasXCurve = offset.x > 0.0;");
  fragBuilder->codeAppend("bool hasYCurve = offset.y > 0.0;");
  fragBuilder->codeAppend("highp float outerAlpha;");
  fragBuilder->codeAppend("if (hasXCurve && hasYCurve) {");
  fragBuilder->codeAppend("  highp vec2 safeOffset = max(offset, vec2(1.0/4096.0));");
  if (stroke_) fragBuilder->codeAppendf("  safeOffset *= %s.xy;", r);
  fragBuilder->codeAppend("  highp float test = dot(safeOffset, safeOffset) - 1.0;");
  fragBuilder->codeAppendf("  highp vec2 grad = 2.0*safeOffset*%s.xy;", r);
  fragBuilder->codeAppend("  highp float gradDot = max(dot(grad, grad), 1.1755e-38);");
  fragBuilder->codeAppend("  highp float invlen = inversesqrt(gradDot);");
  fragBuilder->codeAppendf("  outerAlpha = clamp(0.5-%s, 0.0, 1.0);",
                           EllipseDistance("test", "invlen").c_str());
  fragBuilder->codeAppend("} else if (hasYCurve) {");
  fragBuilder->codeAppend("  outerAlpha = clamp(0.5 + eDist.y, 0.0, 1.0);");
  fragBuilder->codeAppend("} else if (hasXCurve) {");
  fragBuilder->codeAppend("  outerAlpha = clamp(0.5 + eDist.x, 0.0, 1.0);");
  fragBuilder->codeAppend("} else {");
  fragBuilder->codeAppend("  outerAlpha = 1.0;");
  fragBuilder->codeAppend("}");
  if (stroke_) {
    fragBuilder->codeAppendf("highp vec2 sw = %s;", strokeWidth.name.c_str());
    fragBuilder->codeAppend("highp float innerAlpha;");
    // A stroke at least as wide as a corner's radius leaves no inner ellipse (its reciprocal
    // radius is the largest one stored): the hole's corner is square, bounded by the straight
    // inner edges.
    fragBuilder->codeAppendf("if (hasXCurve && hasYCurve && max(%s.z, %s.w) >= %.1f) {", r, r,
                             kDegenerateReciprocal);
    fragBuilder->codeAppend(
        "  innerAlpha = clamp(0.5 - min(eDist.x - 2.0*sw.x, eDist.y - 2.0*sw.y), 0.0, 1.0);");
    fragBuilder->codeAppend("} else if (hasXCurve && hasYCurve) {");
    fragBuilder->codeAppendf("  highp vec2 innerOffset = max(offset, vec2(1.0/4096.0)) * %s.zw;", r);
    fragBuilder->codeAppend("  highp float innerTest = dot(innerOffset, innerOffset) - 1.0;");
    fragBuilder->codeAppendf("  highp vec2 innerGrad = 2.0*innerOffset*%s.zw;", r);
    fragBuilder->codeAppend("  highp float innerGradDot = max(dot(innerGrad, innerGrad), 1.1755e-38);");
    fragBuilder->codeAppend("  highp float innerInvlen = inversesqrt(innerGradDot);");
    fragBuilder->codeAppendf("  innerAlpha = clamp(0.5+%s, 0.0, 1.0);",
                             EllipseDistance("innerTest", "innerInvlen").c_str());
    // Off the ellipses the hole is bounded by both straight inner edges: corner cells that reach
    // past their ellipse's centre (strokes about as wide as the radius) hold parts of the ring
    // along both edges. Elsewhere the other edge lies too far away to matter.
    fragBuilder->codeAppend("} else {");
    fragBuilder->codeAppend("  highp float innerEdgeX = eDist.x - 2.0*sw.x;");
    fragBuilder->codeAppend("  highp float innerEdgeY = eDist.y - 2.0*sw.y;");
    fragBuilder->codeAppend("  innerAlpha = clamp(0.5 - min(innerEdgeX, innerEdgeY), 0.0, 1.0);");
    fragBuilder->codeAppend("}");
    fragBuilder->codeAppend("outerAlpha *= innerAlpha;");
  }
  fragBuilder->codeAppendf("%s = vec4(outerAlpha);", args.outputCoverage.c_str());
}

void ComplexEllipseGeometryProcessor::setData(UniformData* vertexUniformData,
                                              UniformData* fragmentUniformData,
                                              FPCoordTransformIter* transformIter) const {
  setTransformDataHelper(Matrix::I(), vertexUniformData, transformIter);
  if (commonColor_) fragmentUniformData->setData("Color", *commonColor_);
}

}  // namespace vexa
