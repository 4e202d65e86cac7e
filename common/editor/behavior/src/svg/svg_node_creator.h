#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "behavior/src/svg/svg_parse.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/position/decimal.h"
#include "entity/src/property/property.h"
#include "schema_gen/schema.h"
#include "vexa/src/core/point.h"

namespace behavior {

// One SVG document to import and the name of the frame made from it.
struct SvgSource {
  std::string svg;
  std::string name;
};

// Lays text nodes out for the import's text pass.
class SvgTextLayout {
 public:
  virtual ~SvgTextLayout() = default;
  // The node's laid-out text; null when it cannot be laid out.
  virtual std::shared_ptr<Schema::DerivedTextData> layout(const dataproc::NodePtr& node) = 0;
  // The node's size after layout under its auto-resize mode; null when there is none.
  virtual std::shared_ptr<Schema::Vector> resultingSize(
      uint32_t textAutoResize, const std::shared_ptr<Schema::DerivedTextData>& layout,
      const dataproc::NodePtr& node) = 0;
};

// The editing services an import runs with. The commander and the view services are required
// parts of the context although the import itself does not use them.
struct SvgImportContext {
  std::shared_ptr<dataproc::NodeTree> tree;
  std::shared_ptr<dataproc::Commander> commander;
  std::shared_ptr<dataproc::GUIDGenerator> idGenerator;
  std::shared_ptr<void> viewServices;
  std::shared_ptr<SvgTextLayout> textLayout;
};

// The shape settings of one built node.
struct SvgShapeStyle {
  std::vector<std::shared_ptr<Schema::Paint>> fills;
  std::vector<std::shared_ptr<Schema::Paint>> strokes;
  uint32_t strokeCap = 0;
  uint32_t strokeJoin = 0;
  float strokeWidth = 1;
  float miterLimit = 4;
  std::vector<float> dashes;
  float dashOffset = 0;
  std::vector<std::shared_ptr<Schema::Effect>> effects;
};

// Turns SVG markup into document nodes: per source one frame the size of the drawing, centred on
// a point, holding the groups, shapes and texts of the drawing. The nodes are recorded in the
// tree's open transaction; the caller commits.
class SvgNodeCreator {
 public:
  using Decoration = std::function<void(const std::shared_ptr<entity::SharedProperty>&)>;
  using NodeIdRef = std::shared_ptr<const entity::NodeId>;

  SvgNodeCreator(const SvgImportContext& context, std::vector<std::shared_ptr<SvgSource>> sources,
                 vexa::Point centre, dataproc::NodePtr parent);

  void build();
  dataproc::NodeList createdNodes() const { return createdFrames_; }

  // Node creation (not inserted: collected until the source is done).
  dataproc::NodePtr createNode(Schema::NodeType type, const NodeIdRef& parent, const Decoration& decoration);
  dataproc::NodePtr buildContainerNode(const NodeIdRef& parent, const std::string& name);
  void buildGroupNode(const NodeIdRef& parent, const std::shared_ptr<svg_parse::GroupNode>& group);
  void buildMaskContainer(const NodeIdRef& parent, const std::shared_ptr<svg_parse::MaskAndClip>& record);
  void buildClipContainer(const NodeIdRef& parent, const std::shared_ptr<svg_parse::GroupNode>& clip);

  // Shapes, paints and text.
  void buildRectangleNode(const NodeIdRef& parent, const std::shared_ptr<svg_parse::RectNode>& rect);
  void buildEllipseNode(const NodeIdRef& parent, const std::shared_ptr<svg_parse::EllipseNode>& ellipse);
  void buildVectorNode(const NodeIdRef& parent, const std::shared_ptr<svg_parse::PathNode>& path);
  void buildTextNode(const NodeIdRef& parent, const std::shared_ptr<svg_parse::TextNode>& text);
  SvgShapeStyle buildShapeStyle(const svg_parse::ShapeNode& shape, const vexa::Rect& bounds) const;
  std::vector<std::shared_ptr<Schema::Paint>> convertFills(const svg_parse::ShapeNode& shape,
                                                           const vexa::Rect& bounds) const;
  std::vector<std::shared_ptr<Schema::Paint>> convertStrokes(const svg_parse::ShapeNode& shape,
                                                             const vexa::Rect& bounds) const;

  // After-passes over an inserted frame.
  void applyScale(const dataproc::NodePtr& frame, float scale);
  void offsetChildren(const dataproc::NodePtr& frame, vexa::Point offset);
  void layoutTexts(const dataproc::NodePtr& frame);

 private:
  dataproc::NodePtr buildFrameNode(vexa::Point size, const std::string& name, const NodeIdRef& parent);
  void buildNode(const std::shared_ptr<svg_parse::Node>& node, NodeIdRef parent);
  std::shared_ptr<dataproc::ITree> view() const;
  void applyChanges(dataproc::NodeChanges changes);

  std::shared_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<dataproc::Commander> commander_;
  std::shared_ptr<dataproc::GUIDGenerator> idGenerator_;
  std::shared_ptr<void> viewServices_;
  std::shared_ptr<SvgTextLayout> textLayout_;
  std::vector<std::shared_ptr<SvgSource>> sources_;
  vexa::Point centre_;
  dataproc::NodePtr parent_;
  dataproc::NodeList createdFrames_;
  dataproc::NodeList pendingNodes_;
  dataproc::NodeChanges pendingChanges_;
  std::unordered_map<std::string, entity::Decimal> lastKeyByParent_;
};

// Paint conversion.
std::shared_ptr<Schema::Paint> makeSvgSolidPaint(const svg_parse::Rgba& colour);
std::shared_ptr<Schema::Paint> makeSvgGradientPaint(const vexa::Rect& bounds,
                                                    const svg_parse::Gradient& gradient);
std::vector<std::shared_ptr<Schema::Paint>> makeSvgPatternPaints(const svg_parse::ImagePattern& pattern);
void applySvgShapeStyle(entity::SharedProperty& property, float opacity, int32_t blend,
                        const std::shared_ptr<Schema::Vector>& size,
                        const std::shared_ptr<Schema::Matrix>& transform, const SvgShapeStyle& style);

// The family an SVG font-family value names; empty for generic families and empty values.
std::string normalizeSvgFontFamily(const std::string& value);

}  // namespace behavior
