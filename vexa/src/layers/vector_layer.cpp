#include "vexa/src/layers/vector_layer.h"

#include <cmath>
#include <unordered_set>

#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/painter.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

std::shared_ptr<VectorLayer> VectorLayer::Make() {
  return Adopt(new VectorLayer());
}

VectorLayer::~VectorLayer() {
  detachAll();
}

void VectorLayer::detachAll() {
  for (const auto& element : contents_) element->detachFromLayer(this);
}

void VectorLayer::setContents(std::vector<std::shared_ptr<VectorElement>> contents) {
  detachAll();
  contents_.clear();
  for (auto& element : contents) {
    if (element == nullptr) continue;
    element->attachToLayer(this);
    contents_.push_back(std::move(element));
  }
  invalidateContent();
}

void VectorLayer::onUpdateContent(LayerRecorder* recorder) {
  if (contents_.empty()) return;
  VectorContext context;
  ApplyElements(contents_, &context);
  std::unordered_set<const Geometry*> painted;
  painted.reserve(context.geometries.size());
  for (auto& painter : context.painters) {
    painter->draw(recorder);
    painted.insert(painter->geometries.begin(), painter->geometries.end());
  }
  for (auto& geometry : context.geometries) {
    if (painted.count(geometry.get()) != 0) continue;
    auto shape = geometry->getShape();
    if (shape == nullptr) continue;
    recorder->setMatrix(geometry->matrix);
    recorder->addShape(std::move(shape));
    recorder->resetMatrix();
  }
}

std::shared_ptr<LayerContourRecord> VectorLayer::getContour() const {
  if (contents_.empty()) return nullptr;
  VectorContext context;
  ApplyElements(contents_, &context);
  Geometry* geometry = nullptr;
  bool hasFill = false;
  bool hasStroke = false;
  StrokeInfo stroke;
  for (const auto& painter : context.painters) {
    const auto* source = painter->colorSource.get();
    if (source != nullptr && source->kind() == ColorSource::kSolidKind &&
        std::fabs(static_cast<const SolidColorSource*>(source)->color().alpha) <= 1.0f / 4096.0f) {
      continue;
    }
    if (painter->geometries.size() != 1) return nullptr;
    if (geometry != nullptr && painter->geometries[0] != geometry) return nullptr;
    geometry = painter->geometries[0];
    const StrokeInfo info = painter->strokeInfo();
    if (!info.stroked) {
      hasFill = true;
    } else if (hasStroke) {
      return nullptr;
    } else {
      hasStroke = true;
      stroke = info;
    }
  }
  if (geometry == nullptr) return nullptr;
  auto shape = geometry->getShape();
  if (shape == nullptr) return nullptr;
  auto record = std::make_shared<LayerContourRecord>();
  record->shape = Shape::ApplyMatrix(std::move(shape), geometry->matrix);
  record->paintMode = !hasStroke ? 0 : (hasFill ? 2 : 1);
  if (hasStroke) {
    record->strokeWidth = stroke.width;
    record->strokeStyle = stroke.align;
  }
  return record;
}

}  // namespace vexa
