#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/shader.h"

namespace vexa {

// A shader seen through a matrix, which is never the identity; shares the shader it wraps.
class TransformedShader final : public Shader {
 public:
  static constexpr int32_t kType = 4;

  // Null for a null source; the source itself when the matrix is the identity.
  static std::shared_ptr<Shader> MakeFrom(std::shared_ptr<Shader> source, const Matrix& matrix);

  TransformedShader(std::shared_ptr<Shader> source, const Matrix& matrix)
      : source_(std::move(source)), matrix_(matrix) {}

  bool isOpaque() const override { return source_->isOpaque(); }
  bool isImageShader() const override { return source_->isImageShader(); }
  bool asColor(Color* color) const override { return source_->asColor(color); }
  int32_t type() const override { return kType; }
  // Same kind, equal matrices and equal sources.
  bool isEqual(const Shader& other) const override;
  // Nested transforms collapse: m applies after this shader's matrix, in one wrapper.
  std::shared_ptr<Shader> makeWithMatrix(const Matrix& m) const override;
  // The source's processor under the inverse matrix (after uvMatrix), drawn at the scale the
  // matrix adds; null when the matrix cannot be inverted.
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

  const std::shared_ptr<Shader>& source() const { return source_; }
  const Matrix& matrix() const { return matrix_; }

 private:
  std::shared_ptr<Shader> source_;
  Matrix matrix_;
};

}  // namespace vexa
