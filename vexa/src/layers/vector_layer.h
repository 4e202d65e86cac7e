#pragma once

#include <memory>
#include <vector>

#include "vexa/src/layers/layer.h"

namespace vexa {

class VectorElement;

// A layer whose content is a list of vector elements run in order: shapes and text followed by
// the fills and strokes that paint them.
class VectorLayer : public Layer {
 public:
  static std::shared_ptr<VectorLayer> Make();
  ~VectorLayer() override;

  int32_t type() const override { return 5; }
  const std::vector<std::shared_ptr<VectorElement>>& contents() const { return contents_; }
  // Detaches the old elements, attaches the new ones (null entries dropped) and redraws.
  void setContents(std::vector<std::shared_ptr<VectorElement>> contents);

  // The content as one shape in layer coordinates with its fill and stroke, when it is that
  // simple: every painter that shows anything paints the same single geometry, with at most one
  // stroke.
  std::shared_ptr<LayerContourRecord> getContour() const override;

 protected:
  VectorLayer() = default;
  void onUpdateContent(LayerRecorder* recorder) override;

 private:
  void detachAll();

  std::vector<std::shared_ptr<VectorElement>> contents_;
};

}  // namespace vexa
