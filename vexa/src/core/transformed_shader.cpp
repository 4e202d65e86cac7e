#include "vexa/src/core/transformed_shader.h"

#include "vexa/src/core/color_filter_shader.h"

namespace vexa {

std::shared_ptr<Shader> Shader::makeWithMatrix(const Matrix& matrix) const {
  return TransformedShader::MakeFrom(std::const_pointer_cast<Shader>(weak_from_this().lock()), matrix);
}

std::shared_ptr<Shader> Shader::makeWithColorFilter(std::shared_ptr<ColorFilter> colorFilter) const {
  auto self = std::const_pointer_cast<Shader>(weak_from_this().lock());
  if (colorFilter == nullptr || self == nullptr) {
    return self;
  }
  return std::make_shared<ColorFilterShader>(std::move(self), std::move(colorFilter));
}

std::shared_ptr<Shader> TransformedShader::MakeFrom(std::shared_ptr<Shader> source, const Matrix& matrix) {
  if (source == nullptr) {
    return nullptr;
  }
  if (matrix.isIdentity()) {
    return source;
  }
  return std::make_shared<TransformedShader>(std::move(source), matrix);
}

bool TransformedShader::isEqual(const Shader& other) const {
  if (other.type() != kType) {
    return false;
  }
  const auto& shader = static_cast<const TransformedShader&>(other);
  return matrix_ == shader.matrix_ && (source_ == shader.source_ || source_->isEqual(*shader.source_));
}

std::shared_ptr<Shader> TransformedShader::makeWithMatrix(const Matrix& m) const {
  if (m.isIdentity()) {
    return std::const_pointer_cast<Shader>(weak_from_this().lock());
  }
  auto total = matrix_;
  total.postConcat(m);
  return MakeFrom(source_, total);
}

FragmentProcessor* TransformedShader::asFragmentProcessor(
    const FPArgs& args, const Matrix* uvMatrix, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  Matrix total;
  if (!matrix_.invert(&total)) {
    return nullptr;
  }
  if (uvMatrix != nullptr) {
    total.preConcat(*uvMatrix);
  }
  auto sourceArgs = args;
  sourceArgs.drawScale *= matrix_.getMaxScale();
  return source_->asFragmentProcessor(sourceArgs, &total, dstColorSpace);
}

}  // namespace vexa
