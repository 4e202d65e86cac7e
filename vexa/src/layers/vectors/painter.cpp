#include "vexa/src/layers/vectors/painter.h"

#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

Painter::~Painter() = default;

void Painter::captureGeometries(VectorContext* context) {
  geometries.reserve(geometries.size() + context->geometries.size());
  matrices.reserve(matrices.size() + context->geometries.size());
  for (auto& geometry : context->geometries) {
    geometries.push_back(geometry.get());
    matrices.push_back(geometry->matrix);
  }
}

LayerPaint Painter::makeBasePaint() const {
  LayerPaint paint;
  paint.color = {1, 1, 1, alpha};
  paint.blendMode = blendMode;
  paint.placement = placement;
  return paint;
}

std::shared_ptr<Shader> Painter::shaderForBounds(const Rect& bounds) const {
  if (shader != nullptr && colorSource != nullptr && colorSource->fitsToGeometry()) {
    return shader->makeWithMatrix(colorSource->getMatrix(bounds));
  }
  return shader;
}

Matrix Painter::extraMatrix(size_t index) const {
  const Matrix& captured = matrices[index];
  const Matrix& current = geometries[index]->matrix;
  if (captured.isIdentity()) return current;
  Matrix inverse;
  if (!captured.invert(&inverse)) return Matrix::I();
  return Matrix::Concat(current, inverse);
}

void Painter::draw(LayerRecorder* recorder) {
  for (size_t i = 0; i < geometries.size(); ++i) {
    Geometry* geometry = geometries[i];
    const Matrix extra = extraMatrix(i);
    if (geometry->isText()) {
      for (const auto& run : geometry->getGlyphRuns()) {
        auto result = prepareGlyphRun(run, i);
        if (result.paints.empty()) continue;
        Matrix matrix = run.matrix;
        matrix.postConcat(matrices[i]);
        matrix.postConcat(extra);
        recorder->setMatrix(matrix);
        for (const auto& paint : result.paints) {
          if (result.shape != nullptr) {
            recorder->addShape(result.shape, &paint);
          } else if (result.textBlob != nullptr) {
            recorder->addTextBlob(result.textBlob, 0, 0, &paint);
          }
        }
        recorder->resetMatrix();
      }
      continue;
    }
    auto shape = geometry->getShape();
    if (shape == nullptr) continue;
    shape = Shape::ApplyMatrix(std::move(shape), matrices[i]);
    if (shape == nullptr) continue;
    LayerPaint paint = makeBasePaint();
    shape = prepareShape(std::move(shape), i, &paint);
    if (shape == nullptr) continue;
    recorder->setMatrix(extra);
    recorder->addShape(std::move(shape), &paint);
    recorder->resetMatrix();
  }
}

}  // namespace vexa
