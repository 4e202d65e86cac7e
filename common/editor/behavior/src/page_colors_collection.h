#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "schema_gen/schema.h"

namespace behavior {

// One use of paints by a node: the paints field, the paint index (-1: the whole list), a flag, a
// list and the paints themselves.
struct PaintUsage {
  std::shared_ptr<entity::BaseNodeMixin> node;
  uint32_t paintsField = 0;
  int32_t paintIndex = -1;
  uint32_t flag = 0;
  std::vector<uint32_t> list;
  std::vector<std::shared_ptr<Schema::Paint>> paints;
};

// A colour of the page's colour list.
struct CollectedColor {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
};

// The colours used on a page, from the fills and strokes of its nodes.
class PageColorsCollection {
 public:
  explicit PageColorsCollection(std::shared_ptr<dataproc::ITree> tree) : tree_(std::move(tree)) {}

  // The paint lists of a node that count as colour sources: fills then strokes; for a text node
  // its strokes, then the fills of each distinct character style, in order of first use.
  std::vector<PaintUsage> collectNodePaints(const std::shared_ptr<entity::BaseNodeMixin>& node) const;
  // A collected colour as a visible solid paint: opacity a, colour alpha 1.
  static std::shared_ptr<Schema::Paint> makeSolidPaint(const CollectedColor& color);

  const std::shared_ptr<dataproc::ITree>& tree() const { return tree_; }

 private:
  // The node's paints for a (style reference, paints) field pair: the style's when the reference
  // names a style of the document, else its own.
  void collect(std::vector<PaintUsage>& out, const std::shared_ptr<entity::BaseNodeMixin>& node,
               uint32_t styleField, uint32_t paintsField) const;
  // The paints a (fields, style reference) pair shows; false when the run contributes nothing.
  bool paintsOf(const entity::PropertyReaderPtr& fields, uint32_t styleField, uint32_t paintsField,
                std::vector<std::shared_ptr<Schema::Paint>>& out) const;

  std::shared_ptr<dataproc::ITree> tree_;
};

}  // namespace behavior
