#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "schema_gen/schema.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rect.h"

namespace vexa {
class SVGDocument;
}

// The editor-side records of a parsed SVG drawing: groups, masks and five kinds of drawable
// shape, resolved to numbers in the SVG's own user space.
namespace behavior::svg_parse {

enum NodeKind : uint8_t { kGroup = 0, kMask = 1, kRect = 2, kEllipse = 3, kPath = 4, kText = 5 };

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

struct GradientStop {
  float offset = 0;
  Rgba color;
};

struct Gradient {
  int32_t type = 1;  // 1 linear, 2 radial
  std::vector<GradientStop> stops;
  // Maps the unit gradient (linear: (0, 0) to (1, 0); radial: the unit circle) into the shape's
  // coordinates.
  vexa::Matrix transform = vexa::Matrix::I();
  float opacity = 1;
};

struct ImageLayer {
  vexa::Matrix transform = vexa::Matrix::I();
  float width = 0;
  float height = 0;
  std::string imageHash;  // 40 hexadecimal digits
  int32_t index = 0;      // the number after "||"
};

struct ImagePattern {
  std::vector<ImageLayer> layers;
  float opacity = 1;
};

struct Paint {
  std::shared_ptr<Rgba> color;
  std::shared_ptr<ImagePattern> pattern;
  std::shared_ptr<Gradient> gradient;
  bool empty() const { return !color && !pattern && !gradient; }
};

using EffectList = std::vector<std::shared_ptr<Schema::Effect>>;

struct Node {
  explicit Node(uint8_t k) : kind(k) {}
  virtual ~Node() = default;
  uint8_t kind;
  vexa::Matrix transform = vexa::Matrix::I();
  float opacity = 1;
  int32_t blendMode = 0;
};

struct MaskNode;
struct GroupNode;

struct MaskAndClip {
  std::shared_ptr<MaskNode> mask;
  std::shared_ptr<GroupNode> clip;
};

struct GroupNode : Node {
  GroupNode() : Node(kGroup) {}
  ~GroupNode() override;
  std::vector<std::shared_ptr<Node>> children;
  std::shared_ptr<MaskAndClip> maskAndClip;
  std::shared_ptr<EffectList> effects;
};

struct MaskNode : Node {
  MaskNode() : Node(kMask) {}
  int32_t maskType = 2;
  std::vector<std::shared_ptr<Node>> children;
};

struct ShapeNode : Node {
  explicit ShapeNode(uint8_t k) : Node(k) {}
  vexa::Rect bounds = vexa::Rect::MakeEmpty();
  std::shared_ptr<Paint> fill = std::make_shared<Paint>();
  std::shared_ptr<Paint> stroke = std::make_shared<Paint>();
  float strokeWidth = 1;
  int32_t strokeCap = 0;
  int32_t strokeJoin = 0;
  float miterLimit = 4;
  std::vector<float> dashes;
  float dashOffset = 0;
  std::shared_ptr<MaskAndClip> maskAndClip;
  std::shared_ptr<EffectList> effects;
};

struct RectNode : ShapeNode {
  RectNode() : ShapeNode(kRect) {}
  float x = 0, y = 0, width = 0, height = 0;
  std::optional<float> rx, ry;
};

struct EllipseNode : ShapeNode {
  EllipseNode() : ShapeNode(kEllipse) {}
  float cx = 0, cy = 0, rx = 0, ry = 0;
};

struct PathNode : ShapeNode {
  PathNode() : ShapeNode(kPath) {}
  std::shared_ptr<vexa::Path> path = std::make_shared<vexa::Path>();
  vexa::PathFillType fillRule = vexa::PathFillType::Winding;
  bool closeContours = false;
};

struct TextNode : ShapeNode {
  TextNode() : ShapeNode(kText) {}
  std::vector<std::string> lines;
  std::string fontFamily;
  float fontSize = 12;
  int32_t textAnchor = 0;
  int32_t bold = 0;
  float lineHeight = 0;
  int32_t lineHeightUnit = 0;
};

// Converts the root's children of a parsed document into records, in document order; elements
// that convert to nothing are left out.
std::vector<std::shared_ptr<Node>> collectNodes(const vexa::SVGDocument& document);

// The blend mode value of a `mix-blend-mode` name; 0 when the name is not known.
int32_t blendModeOf(const std::string& name);

}  // namespace behavior::svg_parse
