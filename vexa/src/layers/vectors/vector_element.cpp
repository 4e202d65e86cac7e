#include "vexa/src/layers/vectors/vector_element.h"

#include <cmath>

#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/layers/vectors/painter.h"
#include "vexa/src/layers/vectors/text_shape.h"

namespace vexa {
namespace {

constexpr float kEpsilon = 1.0f / 4096.0f;

bool Near(float a, float b) {
  return std::fabs(a - b) <= kEpsilon;
}

bool SameLinearPart(const Matrix& a, const Matrix& b) {
  return Near(a.getScaleX(), b.getScaleX()) && Near(a.getSkewX(), b.getSkewX()) &&
         Near(a.getSkewY(), b.getSkewY()) && Near(a.getScaleY(), b.getScaleY());
}

bool IsRotationScale(const Matrix& m) {
  return Near(m.getScaleX(), m.getScaleY()) && std::fabs(m.getSkewY() + m.getSkewX()) <= kEpsilon;
}

size_t CountGlyphs(const TextBlob* blob) {
  size_t count = 0;
  for (GlyphRunIterator it(blob); !it.done(); it.next()) count += it.run().glyphCount;
  return count;
}

}  // namespace

void VectorElement::setEnabled(bool enabled) {
  update(&enabled_, enabled);
}

std::shared_ptr<TextBlob> Geometry::MakeTextBlob(const StyledGlyph* glyphs, size_t count, Matrix* matrix) {
  if (count == 0 || glyphs == nullptr) return nullptr;
  const Matrix& first = glyphs[0].matrix;
  bool sharedLinear = true;
  bool rotationScale = true;
  for (size_t i = 0; i < count; ++i) {
    sharedLinear = sharedLinear && SameLinearPart(glyphs[i].matrix, first);
    rotationScale = rotationScale && IsRotationScale(glyphs[i].matrix);
  }
  GlyphPositioning positioning = GlyphPositioning::Matrix;
  Matrix blobMatrix = Matrix::I();
  std::vector<Point> mapped;
  if (sharedLinear) {
    const Matrix linear = Matrix::MakeAll(first.getScaleX(), first.getSkewX(), 0, first.getSkewY(),
                                          first.getScaleY(), 0, 0, 0, 1);
    Matrix inverse;
    if (linear.invert(&inverse)) {
      blobMatrix = linear;
      mapped.resize(count);
      bool oneLine = true;
      for (size_t i = 0; i < count; ++i) {
        mapped[i] = inverse.mapXY(glyphs[i].matrix.getTranslateX(), glyphs[i].matrix.getTranslateY());
        oneLine = oneLine && Near(mapped[i].y, mapped[0].y);
      }
      positioning = oneLine ? GlyphPositioning::Horizontal : GlyphPositioning::Point;
    }
  } else if (rotationScale) {
    positioning = GlyphPositioning::RSXform;
  }
  TextBlobBuilder builder;
  size_t begin = 0;
  while (begin < count) {
    size_t end = begin + 1;
    while (end < count && glyphs[end].font == glyphs[begin].font) ++end;
    const Font& font = glyphs[begin].font;
    const size_t n = end - begin;
    TextBlobBuilder::RunBuffer buffer;
    switch (positioning) {
      case GlyphPositioning::Horizontal:
        buffer = builder.allocRunPosH(font, n, mapped[0].y);
        break;
      case GlyphPositioning::Point:
        buffer = builder.allocRunPos(font, n);
        break;
      case GlyphPositioning::RSXform:
        buffer = builder.allocRunRSXform(font, n);
        break;
      default:
        buffer = builder.allocRunMatrix(font, n);
        break;
    }
    if (buffer.glyphs == nullptr) return nullptr;
    for (size_t k = 0; k < n; ++k) {
      const StyledGlyph& glyph = glyphs[begin + k];
      const Matrix& m = glyph.matrix;
      buffer.glyphs[k] = glyph.glyphID;
      switch (positioning) {
        case GlyphPositioning::Horizontal:
          buffer.positions[k] = mapped[begin + k].x;
          break;
        case GlyphPositioning::Point:
          buffer.positions[2 * k] = mapped[begin + k].x;
          buffer.positions[2 * k + 1] = mapped[begin + k].y;
          break;
        case GlyphPositioning::RSXform: {
          float* x = buffer.positions + 4 * k;
          x[0] = m.getScaleX();
          x[1] = m.getSkewY();
          x[2] = m.getTranslateX();
          x[3] = m.getTranslateY();
          break;
        }
        default: {
          float* x = buffer.positions + 6 * k;
          x[0] = m.getScaleX();
          x[1] = m.getSkewX();
          x[2] = m.getTranslateX();
          x[3] = m.getSkewY();
          x[4] = m.getScaleY();
          x[5] = m.getTranslateY();
          break;
        }
      }
    }
    begin = end;
  }
  auto blob = builder.build();
  if (blob != nullptr && matrix != nullptr) *matrix = blobMatrix;
  return blob;
}

std::unique_ptr<Geometry> Geometry::clone() const {
  auto copy = std::make_unique<Geometry>();
  copy->matrix = matrix;
  copy->shape = shape;
  copy->textBlob = textBlob;
  copy->anchors = anchors;
  copy->glyphs = glyphs;
  return copy;
}

std::shared_ptr<Shape> Geometry::getShape() {
  if (shape != nullptr) return shape;
  auto blob = textBlob;
  Matrix blobMatrix = Matrix::I();
  if (blob == nullptr) {
    if (glyphs.empty()) return nullptr;
    blob = MakeTextBlob(glyphs.data(), glyphs.size(), &blobMatrix);
    if (blob == nullptr) return nullptr;
  }
  shape = TextShape::Make(std::move(blob));
  if (!blobMatrix.isIdentity()) shape = Shape::ApplyMatrix(shape, blobMatrix);
  return shape;
}

void Geometry::convertToShape() {
  getShape();
  textBlob = nullptr;
  glyphs.clear();
  glyphRuns.clear();
}

void Geometry::convertToGlyphs() {
  glyphs.clear();
  if (textBlob == nullptr) return;
  glyphs.reserve(CountGlyphs(textBlob.get()));
  size_t index = 0;
  for (GlyphRunIterator it(textBlob.get()); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    for (size_t j = 0; j < run.glyphCount; ++j, ++index) {
      StyledGlyph glyph;
      glyph.glyphID = run.glyphs[j];
      glyph.font = run.font;
      const Point offset = index < anchors.size() ? anchors[index] : Point::Zero();
      glyph.anchor = {run.font.getAdvance(glyph.glyphID) * 0.5f + offset.x, offset.y};
      glyph.matrix = run.getMatrix(j);
      glyphs.push_back(std::move(glyph));
    }
  }
  textBlob = nullptr;
  anchors.clear();
  shape = nullptr;
  glyphRuns.clear();
}

const std::vector<StyledGlyphRun>& Geometry::getGlyphRuns() {
  if (!glyphRuns.empty()) return glyphRuns;
  if (glyphs.empty()) {
    if (textBlob != nullptr) {
      StyledGlyphRun run;
      run.textBlob = textBlob;
      glyphRuns.push_back(std::move(run));
    }
    return glyphRuns;
  }
  size_t begin = 0;
  while (begin < glyphs.size()) {
    size_t end = begin + 1;
    while (end < glyphs.size() && static_cast<const GlyphStyle&>(glyphs[end]) == glyphs[begin]) ++end;
    StyledGlyphRun run;
    run.textBlob = MakeTextBlob(glyphs.data() + begin, end - begin, &run.matrix);
    if (run.textBlob != nullptr) {
      static_cast<GlyphStyle&>(run) = glyphs[begin];
      glyphRuns.push_back(std::move(run));
    }
    begin = end;
  }
  return glyphRuns;
}

VectorContext::VectorContext() = default;
VectorContext::~VectorContext() = default;

void VectorContext::addShape(std::shared_ptr<Shape> shape) {
  addShape(std::move(shape), Point::Zero());
}

void VectorContext::addShape(std::shared_ptr<Shape> shape, const Point& position) {
  if (shape == nullptr) return;
  auto geometry = std::make_unique<Geometry>();
  geometry->matrix = Matrix::MakeTrans(position.x, position.y);
  geometry->shape = std::move(shape);
  geometries.push_back(std::move(geometry));
}

void VectorContext::addTextBlob(std::shared_ptr<TextBlob> blob, const Point& position,
                                const std::vector<Point>& anchors) {
  if (blob == nullptr) return;
  auto geometry = std::make_unique<Geometry>();
  geometry->matrix = Matrix::MakeTrans(position.x, position.y);
  geometry->textBlob = std::move(blob);
  geometry->anchors = anchors;
  geometries.push_back(std::move(geometry));
}

std::vector<Geometry*> VectorContext::getShapeGeometries() {
  std::vector<Geometry*> result;
  result.reserve(geometries.size());
  for (auto& geometry : geometries) {
    if (geometry->isText()) geometry->convertToShape();
    result.push_back(geometry.get());
  }
  return result;
}

std::vector<Geometry*> VectorContext::getGlyphGeometries() {
  std::vector<Geometry*> result;
  for (auto& geometry : geometries) {
    if (!geometry->isText()) continue;
    if (geometry->textBlob != nullptr) geometry->convertToGlyphs();
    result.push_back(geometry.get());
  }
  return result;
}

void ApplyElements(const std::vector<std::shared_ptr<VectorElement>>& elements, VectorContext* context) {
  for (const auto& element : elements) {
    if (element != nullptr && element->enabled()) element->apply(context);
  }
}

}  // namespace vexa
