#include "vexa/src/gpu/rect_effect.h"

#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

// The shape's scale (applied to it) and the matrix from window positions into its scaled space;
// false when the view matrix cannot be handled.
bool LocalSpace(const Matrix& viewMatrix, Point* scale, Matrix* deviceToLocal) {
  if (viewMatrix.hasPerspective()) return false;
  *scale = {1, 1};
  *deviceToLocal = Matrix::I();
  if (viewMatrix.isIdentity()) return true;
  *scale = viewMatrix.getAxisScales();
  if (scale->x == 0 || scale->y == 0) return false;
  auto matrix = viewMatrix;
  matrix.preScale(1 / scale->x, 1 / scale->y);
  if (matrix.isIdentity()) return true;
  return matrix.invert(deviceToLocal);
}

// Declares the window position mapped into the shape's space as "local".
void EmitLocalPosition(FragmentProcessor::EmitArgs& args, bool hasMatrix) {
  if (hasMatrix) {
    auto matrix =
        args.uniformHandler->addUniform("DeviceToLocal", UniformFormat::Float3x3, ShaderStage::Fragment);
    args.fragBuilder->codeAppendf("highp vec3 hl = %s * vec3(gl_FragCoord.xy, 1.0);", matrix.c_str());
    args.fragBuilder->codeAppend("highp vec2 local = hl.xy / hl.z;");
  } else {
    args.fragBuilder->codeAppend("highp vec2 local = gl_FragCoord.xy;");
  }
}

void SetCommonData(UniformData* data, const Rect& rect, bool antiAlias, bool hasMatrix,
                   const Matrix& matrix) {
  data->setData("LocalRect", rect);
  data->setData("AntiAlias", antiAlias ? 1.0f : 0.0f);
  if (hasMatrix) data->setData("DeviceToLocal", ToFloat3x3Columns(matrix));
}

}  // namespace

RectEffect* RectEffect::Make(BlockAllocator* allocator, const Rect& rect, const Matrix& viewMatrix,
                             bool antiAlias) {
  Point scale;
  Matrix deviceToLocal;
  if (!LocalSpace(viewMatrix, &scale, &deviceToLocal)) return nullptr;
  auto localRect =
      Rect::MakeLTRB(rect.left * scale.x, rect.top * scale.y, rect.right * scale.x, rect.bottom * scale.y);
  return MakeInAllocator<RectEffect>(allocator, localRect, antiAlias, deviceToLocal);
}

RectEffect::RectEffect(const Rect& localRect, bool antiAlias, const Matrix& deviceToLocal)
    : FragmentProcessor(ProcessorClassID<RectEffect>()),
      localRect_(localRect),
      antiAlias_(antiAlias),
      deviceToLocal_(deviceToLocal),
      hasMatrix_(!deviceToLocal.isIdentity()) {}

void RectEffect::emitCode(EmitArgs& args) const {
  auto* fragBuilder = args.fragBuilder;
  auto rect = args.uniformHandler->addUniform("LocalRect", UniformFormat::Float4, ShaderStage::Fragment);
  auto aa = args.uniformHandler->addUniform("AntiAlias", UniformFormat::Float, ShaderStage::Fragment);
  EmitLocalPosition(args, hasMatrix_);
  const char* r = rect.c_str();
  fragBuilder->codeAppendf("highp vec4 dAA = clamp(vec4(local - %s.xy, %s.zw - local), -0.5, 0.5);", r, r);
  fragBuilder->codeAppend("highp vec2 aaCovXY = dAA.xy + dAA.zw;");
  fragBuilder->codeAppend("highp float aaCov = aaCovXY.x * aaCovXY.y;");
  fragBuilder->codeAppendf(
      "highp float nonAACov = step(%s.x, local.x) * step(local.x, %s.z) * step(%s.y, local.y) * "
      "step(local.y, "
      "%s.w);",
      r, r, r, r);
  fragBuilder->codeAppendf("highp float coverage = mix(nonAACov, aaCov, %s);", aa.c_str());
  fragBuilder->codeAppendf("%s = %s * coverage;", args.outputColor.c_str(), args.inputColor.c_str());
}

void RectEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  SetCommonData(fragmentUniformData, localRect_, antiAlias_, hasMatrix_, deviceToLocal_);
}

RRectEffect* RRectEffect::Make(BlockAllocator* allocator, const RRect& rrect, const Matrix& viewMatrix,
                               bool antiAlias) {
  Point scale;
  Matrix deviceToLocal;
  if (!LocalSpace(viewMatrix, &scale, &deviceToLocal)) return nullptr;
  auto local = rrect;
  local.scale(scale.x, scale.y);
  return MakeInAllocator<RRectEffect>(allocator, local, antiAlias, deviceToLocal);
}

RRectEffect::RRectEffect(const RRect& localRRect, bool antiAlias, const Matrix& deviceToLocal)
    : FragmentProcessor(ProcessorClassID<RRectEffect>()),
      localRect_(localRRect.rect),
      radii_{localRRect.radii[0], localRRect.radii[1], localRRect.radii[2], localRRect.radii[3]},
      antiAlias_(antiAlias),
      deviceToLocal_(deviceToLocal),
      hasMatrix_(!deviceToLocal.isIdentity()) {}

void RRectEffect::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto rectName = args.uniformHandler->addUniform("LocalRect", UniformFormat::Float4, ShaderStage::Fragment);
  auto rxName = args.uniformHandler->addUniform("RadiiX", UniformFormat::Float4, ShaderStage::Fragment);
  auto ryName = args.uniformHandler->addUniform("RadiiY", UniformFormat::Float4, ShaderStage::Fragment);
  auto aa = args.uniformHandler->addUniform("AntiAlias", UniformFormat::Float, ShaderStage::Fragment);
  EmitLocalPosition(args, hasMatrix_);
  const char* r = rectName.c_str();
  const char* rx = rxName.c_str();
  const char* ry = ryName.c_str();
  fsb->codeAppendf("highp vec4 cornersX = vec4(%s.x, %s.z, %s.z, %s.x);", r, r, r, r);
  fsb->codeAppendf("highp vec4 cornersY = vec4(%s.y, %s.y, %s.w, %s.w);", r, r, r, r);
  fsb->codeAppend("vec4 signsX = vec4(1.0, -1.0, -1.0, 1.0);");
  fsb->codeAppend("vec4 signsY = vec4(1.0, 1.0, -1.0, -1.0);");
  fsb->codeAppend("highp vec4 dx = (vec4(local.x) - cornersX) * signsX;");
  fsb->codeAppend("highp vec4 dy = (vec4(local.y) - cornersY) * signsY;");
  fsb->codeAppendf("vec4 inBox = step(dx, %s) * step(dy, %s);", rx, ry);
  fsb->codeAppend("vec4 prefixSum = vec4(0.0, inBox.x, inBox.x + inBox.y, inBox.x + inBox.y + inBox.z);");
  fsb->codeAppend("inBox *= step(prefixSum, vec4(0.5));");
  fsb->codeAppend("float inAnyCorner = dot(inBox, vec4(1.0));");
  fsb->codeAppendf("highp vec4 arcCentersX = cornersX + signsX * %s;", rx);
  fsb->codeAppendf("highp vec4 arcCentersY = cornersY + signsY * %s;", ry);
  fsb->codeAppend("highp vec2 arcCenter = vec2(dot(inBox, arcCentersX), dot(inBox, arcCentersY));");
  fsb->codeAppendf("highp vec2 r = vec2(dot(inBox, %s), dot(inBox, %s));", rx, ry);
  fsb->codeAppend("highp vec2 safeRadii = max(r, vec2(0.5));");
  fsb->codeAppend("highp vec2 offset = (local - arcCenter) / safeRadii;");
  fsb->codeAppend("highp vec2 safeOffset = max(abs(offset), vec2(1.0/4096.0));");
  fsb->codeAppend("highp float test = dot(safeOffset, safeOffset) - 1.0;");
  fsb->codeAppend("highp vec2 grad = 2.0 * safeOffset / safeRadii;");
  fsb->codeAppend("highp float gradDot = max(dot(grad, grad), 1.1755e-38);");
  fsb->codeAppend("highp float cornerDist = test * inversesqrt(gradDot);");
  fsb->codeAppendf("highp vec2 d0 = local - %s.xy;", r);
  fsb->codeAppendf("highp vec2 d1 = %s.zw - local;", r);
  fsb->codeAppend("highp float edgeDist = -min(min(d0.x, d0.y), min(d1.x, d1.y));");
  fsb->codeAppend("highp float dist = mix(edgeDist, cornerDist, inAnyCorner);");
  fsb->codeAppend("highp float aaCov = clamp(0.5 - dist, 0.0, 1.0);");
  fsb->codeAppend("highp float nonAACov = step(dist, 0.0);");
  fsb->codeAppendf("highp float coverage = mix(nonAACov, aaCov, %s);", aa.c_str());
  fsb->codeAppendf("%s = %s * coverage;", args.outputColor.c_str(), args.inputColor.c_str());
}

void RRectEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  SetCommonData(fragmentUniformData, localRect_, antiAlias_, hasMatrix_, deviceToLocal_);
  const float radiiX[4] = {radii_[0].x, radii_[1].x, radii_[2].x, radii_[3].x};
  const float radiiY[4] = {radii_[0].y, radii_[1].y, radii_[2].y, radii_[3].y};
  fragmentUniformData->setData("RadiiX", radiiX);
  fragmentUniformData->setData("RadiiY", radiiY);
}

}  // namespace vexa
