#include "behavior/src/svg/svg_node_creator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "behavior/src/gradient_paint_transform.h"
#include "behavior/src/svg/svg_markup.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/node_position.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/scale_handlers.h"
#include "entity/src/property/schema_values.h"
#include "entity/src/utils/node_id_convert.h"
#include "resource/src/hash_hex.h"
#include "vector/src/vector_network_data.h"
#include "vexa/src/svg/svg_document.h"

namespace behavior {
namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr float kEpsilon = 1.0f / 4096.0f;  // 2^-12

enum Field : uint32_t {
  kType = 4,
  kName = 5,
  kVisible = 6,
  kOpacity = 8,
  kBlendMode = 9,
  kSize = 11,
  kTransform = 12,
  kMask = 13,
  kMaskType = 14,
  kStrokeWeight = 15,
  kStrokeAlign = 16,
  kStrokeCap = 17,
  kStrokeJoin = 18,
  kFillPaints = 21,
  kStrokePaints = 22,
  kEffects = 24,
  kCornerRadius = 26,
  kMiterLimit = 27,
  kHorizontalConstraint = 28,
  kVerticalConstraint = 29,
  kVectorData = 31,
  kTopLeftRadius = 32,
  kTopRightRadius = 33,
  kBottomLeftRadius = 34,
  kBottomRightRadius = 35,
  kResizeToFit = 41,
  kTextData = 42,
  kFontName = 44,
  kFontSize = 45,
  kLineHeight = 47,
  kTextAlignHorizontal = 51,
  kTextAutoResize = 53,
  kDashPattern = 89,
  kDerivedTextData = 165,
  kDashOffset = 426,
};

constexpr Schema::NodeType kGroupType = Schema::NodeType(3);
constexpr Schema::NodeType kFrameType = Schema::NodeType(4);
constexpr Schema::NodeType kVectorType = Schema::NodeType(6);
constexpr Schema::NodeType kEllipseType = Schema::NodeType(9);
constexpr Schema::NodeType kRectangleType = Schema::NodeType(10);
constexpr Schema::NodeType kTextType = Schema::NodeType(13);

uint32_t floatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return word;
}

void setFloat(entity::SharedProperty& property, uint32_t field, float value) {
  property.set(field, floatWord(value));
}

// A pooled value written as its pool id; -1 when the pools are not built.
void setPooled(entity::SharedProperty& property, uint32_t field, const std::any& value) {
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  property.set(field, pools ? pools->internAny(field, value) : kNoId);
}

// The transform as stored: NaN repaired by the entity layer, and any other non-finite value the
// same way (a non-finite translation becomes 0, a non-finite linear part the identity's).
std::shared_ptr<Schema::Matrix> repaired(const std::shared_ptr<Schema::Matrix>& matrix) {
  entity::fix_transform(matrix);
  vexa::Matrix m = dataproc::to_matrix(*matrix);
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = m.get(i);
  if (!std::isfinite(v[2])) v[2] = 0;
  if (!std::isfinite(v[5])) v[5] = 0;
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[3]) || !std::isfinite(v[4])) {
    v[0] = 1, v[1] = 0, v[3] = 0, v[4] = 1;
  }
  m.setAll(v[0], v[1], v[2], v[3], v[4], v[5]);
  return dataproc::to_schema_matrix(m);
}

void setTransform(entity::SharedProperty& property, const vexa::Matrix& m) {
  setPooled(property, kTransform, repaired(dataproc::to_schema_matrix(m)));
}

std::shared_ptr<Schema::Vector> vectorOf(float x, float y) {
  return dataproc::to_schema_vector({x, y});
}

std::shared_ptr<Schema::Color> clampedColor(float r, float g, float b, float a) {
  auto c = std::make_shared<Schema::Color>();
  auto clamp = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  c->set_r(clamp(r));
  c->set_g(clamp(g));
  c->set_b(clamp(b));
  c->set_a(clamp(a));
  return c;
}

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

uint32_t mappedCap(int32_t cap) {
  return cap == 1 || cap == 2 ? uint32_t(cap) : 0;
}

uint32_t mappedJoin(int32_t join) {
  return join == 1 ? 2 : join == 2 ? 1 : 0;
}

const svg_parse::MaskAndClip* maskAndClipOf(const svg_parse::Node& node) {
  if (node.kind == svg_parse::kGroup) return static_cast<const svg_parse::GroupNode&>(node).maskAndClip.get();
  if (node.kind >= svg_parse::kRect && node.kind <= svg_parse::kText)
    return static_cast<const svg_parse::ShapeNode&>(node).maskAndClip.get();
  return nullptr;
}

// The node's transform; the identity when it has none.
vexa::Matrix storedTransform(const entity::BaseNodeMixin& node) {
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  uint32_t word = kNoId;
  if (!pools || !node.getInto(kTransform, word) || word == kNoId) return vexa::Matrix::I();
  std::shared_ptr<const Schema::Matrix> m = entity::resolve<Schema::Matrix>(*pools, kTransform, word);
  return m ? dataproc::to_matrix(*m) : vexa::Matrix::I();
}

}  // namespace

// ---- paints ----

std::shared_ptr<Schema::Paint> makeSvgSolidPaint(const svg_parse::Rgba& colour) {
  auto paint = std::make_shared<Schema::Paint>();
  std::shared_ptr<Schema::Color> color = clampedColor(colour.r, colour.g, colour.b, colour.a);
  paint->set_color(color);
  paint->set_type(Schema::PaintType(0));
  paint->set_visible(true);
  paint->set_opacity(color->a());
  paint->set_blendMode(Schema::BlendMode(1));
  return paint;
}

std::shared_ptr<Schema::Paint> makeSvgGradientPaint(const vexa::Rect& bounds,
                                                    const svg_parse::Gradient& gradient) {
  auto paint = std::make_shared<Schema::Paint>();
  std::vector<std::shared_ptr<Schema::ColorStop>> stops;
  for (const svg_parse::GradientStop& s : gradient.stops) {
    auto stop = std::make_shared<Schema::ColorStop>();
    stop->set_color(clampedColor(s.color.r, s.color.g, s.color.b, s.color.a));
    stop->set_position(s.offset);
    stops.push_back(stop);
  }
  paint->set_stops(stops);
  paint->set_type(Schema::PaintType(gradient.type));
  paint->set_visible(true);
  paint->set_opacity(gradient.opacity);
  paint->set_blendMode(Schema::BlendMode(1));
  // The gradient is given in the shape's coordinates; the node's box starts at the bounds' corner.
  vexa::Matrix inBox = vexa::Matrix::MakeTrans(-bounds.left, -bounds.top);
  inBox.preConcat(gradient.transform);
  paint->set_transform(dataproc::to_schema_matrix(gradient_paint_transform(
      bounds.right - bounds.left, bounds.bottom - bounds.top, inBox, gradient.type)));
  return paint;
}

std::vector<std::shared_ptr<Schema::Paint>> makeSvgPatternPaints(const svg_parse::ImagePattern& pattern) {
  if (pattern.layers.empty()) return {};
  const svg_parse::ImageLayer& layer = pattern.layers.front();
  if (layer.imageHash.empty() || !(layer.width > 0) || !(layer.height > 0)) return {};
  std::vector<uint8_t> hash = resource::hash_from_hex(layer.imageHash);
  auto image = std::make_shared<Schema::Image>();
  image->set_hash(hash);
  image->set_name("vector");
  auto paint = std::make_shared<Schema::Paint>();
  paint->set_type(Schema::PaintType(5));
  paint->set_image(image);
  paint->set_visible(true);
  paint->set_blendMode(Schema::BlendMode(1));
  paint->set_imageScaleMode(0);
  paint->set_origImageWidth(uint32_t(std::min(layer.width, 4294967040.0f)));
  paint->set_origImageHeight(uint32_t(std::min(layer.height, 4294967040.0f)));
  paint->set_opacity(pattern.opacity);
  return {paint};
}

void applySvgShapeStyle(entity::SharedProperty& property, float opacity, int32_t blend,
                        const std::shared_ptr<Schema::Vector>& size,
                        const std::shared_ptr<Schema::Matrix>& transform, const SvgShapeStyle& style) {
  property.set(kVisible, 1);
  setPooled(property, kSize, size);
  if (std::isfinite(opacity)) setFloat(property, kOpacity, clamp01(opacity));
  property.set(kBlendMode, uint32_t(blend));
  setPooled(property, kTransform, repaired(transform));
  setPooled(property, kFillPaints, style.fills);
  if (std::isfinite(style.strokeWidth)) setFloat(property, kStrokeWeight, std::max(style.strokeWidth, 0.0f));
  setPooled(property, kStrokePaints, style.strokes);
  property.set(kHorizontalConstraint, 4);
  property.set(kVerticalConstraint, 4);
  property.set(kStrokeAlign, 0);
  property.set(kStrokeCap, style.strokeCap);
  property.set(kStrokeJoin, style.strokeJoin);
  if (std::isfinite(style.miterLimit))
    setFloat(property, kMiterLimit, std::clamp(style.miterLimit, 1.0f, 16.0f));
  if (!style.dashes.empty()) {
    setPooled(property, kDashPattern, style.dashes);
    setFloat(property, kDashOffset, style.dashOffset);
  }
  if (!style.effects.empty()) setPooled(property, kEffects, style.effects);
}

std::string normalizeSvgFontFamily(const std::string& value) {
  std::string s = svg_markup::trim(value);
  if (s.size() >= 2 && ((s.front() == '\'' && s.back() == '\'') || (s.front() == '"' && s.back() == '"'))) {
    s = svg_markup::trim(s.substr(1, s.size() - 2));
  }
  if (s.empty()) return {};
  std::string lower = s;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* generic :
       {"serif", "sans-serif", "monospace", "cursive", "default", "fantasy", "system-ui"}) {
    if (lower == generic) return {};
  }
  return s;
}

// ---- the creator ----

SvgNodeCreator::SvgNodeCreator(const SvgImportContext& context,
                               std::vector<std::shared_ptr<SvgSource>> sources, vexa::Point centre,
                               dataproc::NodePtr parent)
    : tree_(context.tree),
      commander_(context.commander),
      idGenerator_(context.idGenerator),
      viewServices_(context.viewServices),
      textLayout_(context.textLayout),
      sources_(std::move(sources)),
      centre_(centre),
      parent_(std::move(parent)) {}

std::shared_ptr<dataproc::ITree> SvgNodeCreator::view() const {
  auto editor = tree_ ? tree_->editorShared() : nullptr;
  return editor ? editor->treeView() : nullptr;
}

void SvgNodeCreator::applyChanges(dataproc::NodeChanges changes) {
  if (changes.empty()) return;
  dataproc::SetPropertiesTask(tree_, std::move(changes), true).perform();
}

void SvgNodeCreator::build() {
  if (!tree_ || !commander_ || !idGenerator_ || !viewServices_) return;
  std::shared_ptr<dataproc::ITree> live = view();
  auto editor = tree_->editorShared();
  if (!live || !editor) return;
  dataproc::NodePtr parent = parent_ ? parent_ : tree_->getInternalOnlyPage();
  if (!parent) return;

  for (const std::shared_ptr<SvgSource>& source : sources_) {
    if (!source) continue;
    std::shared_ptr<vexa::SVGDocument> document = vexa::SVGDocument::Make(normaliseSvgColours(source->svg));
    if (!document) continue;
    const vexa::SVGRoot& root = document->rootAttributes();
    float vbW = 0, vbH = 0;
    vexa::Point origin{0, 0};
    if (root.viewBox) {
      vbW = root.viewBox->right - root.viewBox->left;
      vbH = root.viewBox->bottom - root.viewBox->top;
      origin = {root.viewBox->left, root.viewBox->top};
    }
    vexa::Point size{0, 0};
    if (root.width.unit == 2 || root.height.unit == 2) {
      if (root.viewBox) size = {vbW, vbH};
    } else {
      size = {root.width.value, root.height.value};
    }
    const float divisor = root.viewBox ? vbW : size.x;
    const float scale = divisor > 0 ? size.x / divisor : 1.0f;
    vexa::Point frameSize = size;
    if (!(std::abs(frameSize.x) > kEpsilon)) frameSize.x = 100;
    if (!(std::abs(frameSize.y) > kEpsilon)) frameSize.y = 100;

    pendingNodes_.clear();
    pendingChanges_.clear();
    lastKeyByParent_.clear();
    dataproc::NodePtr frame = buildFrameNode(frameSize, source->name, parent->nodeId());
    if (!frame) continue;
    for (const std::shared_ptr<svg_parse::Node>& node : svg_parse::collectNodes(*document)) {
      buildNode(node, frame->nodeId());
    }
    editor->insertNodes(pendingNodes_);
    pendingNodes_.clear();
    applyChanges(std::move(pendingChanges_));
    pendingChanges_.clear();

    dataproc::NodePtr placed = live->getNodeImpl(frame->nodeId());
    if (!placed) continue;
    if (std::isfinite(scale) && std::abs(scale - 1.0f) > kEpsilon) applyScale(placed, scale);
    if (std::abs(origin.x) > kEpsilon || std::abs(origin.y) > kEpsilon) {
      offsetChildren(placed, {-origin.x * scale, -origin.y * scale});
    }
    layoutTexts(placed);
    createdFrames_.push_back(live->getNodeImpl(frame->nodeId()));
  }
}

dataproc::NodePtr SvgNodeCreator::buildFrameNode(vexa::Point size, const std::string& name,
                                                 const NodeIdRef& parent) {
  const vexa::Point position{centre_.x - 0.5f * size.x, centre_.y - 0.5f * size.y};
  return createNode(kFrameType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
    p->set(kVisible, 1);
    setPooled(*p, kFillPaints, std::vector<std::shared_ptr<Schema::Paint>>{});
    setPooled(*p, kSize, vectorOf(size.x, size.y));
    entity::set_node_name(*p, name);
    setTransform(*p, vexa::Matrix::MakeTrans(position.x, position.y));
  });
}

dataproc::NodePtr SvgNodeCreator::createNode(Schema::NodeType type, const NodeIdRef& parent,
                                             const Decoration& decoration) {
  if (!idGenerator_ || !parent) return nullptr;
  auto property = std::make_shared<entity::SharedProperty>();
  property->setGuid(idGenerator_->generateNodeId());
  property->set(kType, uint32_t(type));
  std::string typeName = dataproc::node_type_name(type);
  if (!typeName.empty()) typeName[0] = char(std::toupper(static_cast<unsigned char>(typeName[0])));
  entity::set_node_name(*property, typeName);

  const std::string key = dataproc::guids_to_string(*parent);
  entity::Decimal previous = entity::Decimal::min();
  if (auto it = lastKeyByParent_.find(key); it != lastKeyByParent_.end()) {
    previous = it->second;
  } else if (std::shared_ptr<dataproc::ITree> live = view()) {
    auto id = std::const_pointer_cast<entity::NodeId>(parent);
    if (live->getNodeImpl(id)) {
      dataproc::NodeList children = live->childrenOf(id).toVector();
      if (!children.empty() && children.back()) previous = dataproc::positionKeyOf(*children.back());
    }
  }
  entity::Decimal position = previous.middleOf(entity::Decimal::max());
  lastKeyByParent_.insert_or_assign(key, position);
  dataproc::setParentIndex(*property, parent->guid(), position.digits());

  if (decoration) decoration(property);
  dataproc::NodePtr node = entity::make_scene_node(property);
  if (!node) return nullptr;
  pendingNodes_.push_back(node);
  return node;
}

dataproc::NodePtr SvgNodeCreator::buildContainerNode(const NodeIdRef& parent, const std::string& name) {
  return createNode(kGroupType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
    entity::set_node_name(*p, name);
    p->set(kVisible, 1);
    p->set(kResizeToFit, 1);
  });
}

void SvgNodeCreator::buildNode(const std::shared_ptr<svg_parse::Node>& node, NodeIdRef parent) {
  if (!node) return;
  const svg_parse::MaskAndClip* record = maskAndClipOf(*node);
  const bool hasMask = record && record->mask && !record->mask->children.empty();
  const bool hasClip = record && record->clip && !record->clip->children.empty();
  if (hasMask || hasClip) {
    dataproc::NodePtr outer = buildContainerNode(parent, "Group");
    if (!outer) return;
    parent = outer->nodeId();
    std::shared_ptr<svg_parse::MaskAndClip> shared =
        node->kind == svg_parse::kGroup ? static_cast<svg_parse::GroupNode&>(*node).maskAndClip
                                        : static_cast<svg_parse::ShapeNode&>(*node).maskAndClip;
    if (hasMask && hasClip) {
      buildMaskContainer(parent, shared);
      dataproc::NodePtr inner = buildContainerNode(parent, "Group");
      if (!inner) return;
      parent = inner->nodeId();
      buildClipContainer(parent, shared->clip);
    } else if (hasClip) {
      buildClipContainer(parent, shared->clip);
    } else {
      buildMaskContainer(parent, shared);
    }
  }
  switch (node->kind) {
    case svg_parse::kGroup:
      buildGroupNode(parent, std::static_pointer_cast<svg_parse::GroupNode>(node));
      break;
    case svg_parse::kRect:
      buildRectangleNode(parent, std::static_pointer_cast<svg_parse::RectNode>(node));
      break;
    case svg_parse::kEllipse:
      buildEllipseNode(parent, std::static_pointer_cast<svg_parse::EllipseNode>(node));
      break;
    case svg_parse::kPath:
      buildVectorNode(parent, std::static_pointer_cast<svg_parse::PathNode>(node));
      break;
    case svg_parse::kText:
      buildTextNode(parent, std::static_pointer_cast<svg_parse::TextNode>(node));
      break;
    default:
      break;
  }
}

void SvgNodeCreator::buildGroupNode(const NodeIdRef& parent,
                                    const std::shared_ptr<svg_parse::GroupNode>& group) {
  dataproc::NodePtr container = buildContainerNode(parent, "Group");
  if (!container || !group) return;
  auto changes = std::make_shared<entity::SharedProperty>();
  if (std::isfinite(group->opacity)) setFloat(*changes, kOpacity, clamp01(group->opacity));
  changes->set(kBlendMode, uint32_t(group->blendMode));
  setTransform(*changes, group->transform);
  if (group->effects && !group->effects->empty()) setPooled(*changes, kEffects, *group->effects);
  pendingChanges_.emplace_back(container, changes);
  for (const std::shared_ptr<svg_parse::Node>& child : group->children) buildNode(child, container->nodeId());
}

void SvgNodeCreator::buildMaskContainer(const NodeIdRef& parent,
                                        const std::shared_ptr<svg_parse::MaskAndClip>& record) {
  if (!record || !record->mask || record->mask->children.empty()) return;
  dataproc::NodePtr container = buildContainerNode(parent, "Mask");
  if (!container) return;
  for (const std::shared_ptr<svg_parse::Node>& child : record->mask->children)
    buildNode(child, container->nodeId());
  auto changes = std::make_shared<entity::SharedProperty>();
  changes->set(kMask, 1);
  changes->set(kMaskType, uint32_t(record->mask->maskType));
  pendingChanges_.emplace_back(container, changes);
}

void SvgNodeCreator::buildClipContainer(const NodeIdRef& parent,
                                        const std::shared_ptr<svg_parse::GroupNode>& clip) {
  if (!clip || clip->children.empty()) return;
  dataproc::NodePtr container = buildContainerNode(parent, "Clip");
  if (!container) return;
  for (const std::shared_ptr<svg_parse::Node>& child : clip->children) buildNode(child, container->nodeId());
  auto changes = std::make_shared<entity::SharedProperty>();
  changes->set(kMask, 1);
  changes->set(kMaskType, 1);
  pendingChanges_.emplace_back(container, changes);
}

std::vector<std::shared_ptr<Schema::Paint>> SvgNodeCreator::convertFills(const svg_parse::ShapeNode& shape,
                                                                         const vexa::Rect& bounds) const {
  std::vector<std::shared_ptr<Schema::Paint>> out;
  if (!shape.fill || shape.fill->empty()) return out;
  if (shape.fill->pattern) {
    for (auto& p : makeSvgPatternPaints(*shape.fill->pattern)) out.push_back(p);
  }
  if (shape.fill->color) out.push_back(makeSvgSolidPaint(*shape.fill->color));
  if (shape.fill->gradient) out.push_back(makeSvgGradientPaint(bounds, *shape.fill->gradient));
  return out;
}

std::vector<std::shared_ptr<Schema::Paint>> SvgNodeCreator::convertStrokes(const svg_parse::ShapeNode& shape,
                                                                           const vexa::Rect& bounds) const {
  std::vector<std::shared_ptr<Schema::Paint>> out;
  if (!shape.stroke || shape.stroke->empty()) return out;
  if (shape.stroke->color) out.push_back(makeSvgSolidPaint(*shape.stroke->color));
  if (shape.stroke->gradient) out.push_back(makeSvgGradientPaint(bounds, *shape.stroke->gradient));
  if (shape.stroke->pattern) {
    for (auto& p : makeSvgPatternPaints(*shape.stroke->pattern)) out.push_back(p);
  }
  return out;
}

SvgShapeStyle SvgNodeCreator::buildShapeStyle(const svg_parse::ShapeNode& shape,
                                              const vexa::Rect& bounds) const {
  SvgShapeStyle style;
  style.fills = convertFills(shape, bounds);
  style.strokes = convertStrokes(shape, bounds);
  style.strokeCap = mappedCap(shape.strokeCap);
  style.strokeJoin = mappedJoin(shape.strokeJoin);
  style.strokeWidth = shape.strokeWidth;
  style.miterLimit = shape.miterLimit;
  style.dashes = shape.dashes;
  style.dashOffset = shape.dashOffset;
  if (shape.effects) style.effects = *shape.effects;
  return style;
}

void SvgNodeCreator::buildRectangleNode(const NodeIdRef& parent,
                                        const std::shared_ptr<svg_parse::RectNode>& rect) {
  if (!rect) return;
  const float x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  SvgShapeStyle style = buildShapeStyle(*rect, vexa::Rect::MakeLTRB(x, y, x + w, y + h));
  const float radius = rect->rx ? *rect->rx : rect->ry ? *rect->ry : 0.0f;
  createNode(kRectangleType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
    vexa::Matrix transform = rect->transform;
    transform.preTranslate(x, y);
    applySvgShapeStyle(*p, rect->opacity, rect->blendMode, vectorOf(w, h),
                       dataproc::to_schema_matrix(transform), style);
    if (radius > 0 && radius != INFINITY) {
      setFloat(*p, kCornerRadius, radius);
      for (uint32_t f : {kTopLeftRadius, kTopRightRadius, kBottomLeftRadius, kBottomRightRadius})
        setFloat(*p, f, radius);
    }
  });
}

void SvgNodeCreator::buildEllipseNode(const NodeIdRef& parent,
                                      const std::shared_ptr<svg_parse::EllipseNode>& ellipse) {
  if (!ellipse) return;
  const float cx = ellipse->cx, cy = ellipse->cy, rx = ellipse->rx, ry = ellipse->ry;
  SvgShapeStyle style = buildShapeStyle(*ellipse, vexa::Rect::MakeLTRB(cx - rx, cy - ry, cx + rx, cy + ry));
  createNode(kEllipseType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
    vexa::Matrix transform = ellipse->transform;
    transform.preTranslate(cx - rx, cy - ry);
    applySvgShapeStyle(*p, ellipse->opacity, ellipse->blendMode, vectorOf(2 * rx, 2 * ry),
                       dataproc::to_schema_matrix(transform), style);
  });
}

void SvgNodeCreator::buildVectorNode(const NodeIdRef& parent,
                                     const std::shared_ptr<svg_parse::PathNode>& path) {
  if (!path || !path->path) return;
  const vexa::Rect bounds = path->path->getBounds();
  vector::VectorNetworkData network = vector::network_from_path(*path->path, path->closeContours);
  network.translate(-bounds.left, -bounds.top);
  SvgShapeStyle style = buildShapeStyle(*path, bounds);
  dataproc::NodePtr node =
      createNode(kVectorType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
        vexa::Matrix transform = path->transform;
        transform.preTranslate(bounds.left, bounds.top);
        applySvgShapeStyle(*p, path->opacity, path->blendMode,
                           vectorOf(bounds.right - bounds.left, bounds.bottom - bounds.top),
                           dataproc::to_schema_matrix(transform), style);
      });
  if (!node) return;
  // The stored size is the node's own: the network's control points (conic pieces turned into
  // cubics) can reach past the path's bounds, and a different stored size would stretch the
  // drawing to the node.
  auto changes = std::make_shared<entity::SharedProperty>();
  setPooled(
      *changes, kVectorData,
      vector::encode_vector_data(network, vectorOf(bounds.right - bounds.left, bounds.bottom - bounds.top)));
  pendingChanges_.emplace_back(node, changes);
}

void SvgNodeCreator::buildTextNode(const NodeIdRef& parent,
                                   const std::shared_ptr<svg_parse::TextNode>& text) {
  if (!text) return;
  std::string characters;
  std::vector<std::shared_ptr<Schema::TextLineData>> lines;
  for (const std::string& line : text->lines) {
    if (line.empty()) continue;
    if (!characters.empty()) characters += '\n';
    characters += line;
    auto record = std::make_shared<Schema::TextLineData>();
    record->set_lineType(0);
    record->set_indentationLevel(0);
    record->set_field3(0);
    record->set_field4(0);
    record->set_field5(0);
    record->set_field6(0);
    lines.push_back(record);
  }
  if (characters.empty()) return;
  auto data = std::make_shared<Schema::TextData>();
  data->set_characters(characters);
  data->set_lines(lines);

  auto font = std::make_shared<Schema::FontName>();
  font->set_family("Sarasa Gothic SC");
  font->set_style("Regular");
  font->set_postscriptName("Sarasa-Gothic-SC-Regular");
  const std::string family = normalizeSvgFontFamily(text->fontFamily);
  if (!family.empty()) {
    font->set_family(family);
    font->set_style(text->bold ? "Bold" : "Regular");
    font->set_postscriptName("");
  } else if (text->bold) {
    font->set_style("Bold");
    font->set_postscriptName("Sarasa-Gothic-SC-Bold");
  }
  const float size = text->fontSize;
  std::shared_ptr<Schema::Number> lineHeight;
  if (text->lineHeightUnit == 1) {
    lineHeight = std::make_shared<Schema::Number>();
    lineHeight->set_units(2);
    lineHeight->set_value(text->lineHeight);
  }
  const vexa::Rect bounds = vexa::Rect::MakeLTRB(0, 0, float(characters.size()) * size * 0.6f, size * 1.2f);
  auto fills = convertFills(*text, bounds);
  auto strokes = convertStrokes(*text, bounds);
  createNode(kTextType, parent, [&](const std::shared_ptr<entity::SharedProperty>& p) {
    p->set(kVisible, 1);
    setPooled(*p, kTextData, data);
    p->set(kTextAlignHorizontal, uint32_t(text->textAnchor));
    setPooled(*p, kFontName, font);
    if (std::isfinite(size)) setFloat(*p, kFontSize, std::max(size, 1.0f));
    if (lineHeight) setPooled(*p, kLineHeight, lineHeight);
    setPooled(*p, kFillPaints, fills);
    setPooled(*p, kStrokePaints, strokes);
    if (!strokes.empty()) {
      if (std::isfinite(text->strokeWidth)) setFloat(*p, kStrokeWeight, std::max(text->strokeWidth, 0.0f));
      p->set(kStrokeCap, mappedCap(text->strokeCap));
      p->set(kStrokeJoin, mappedJoin(text->strokeJoin));
      p->set(kStrokeAlign, 0);
      if (std::isfinite(text->miterLimit))
        setFloat(*p, kMiterLimit, std::clamp(text->miterLimit, 1.0f, 16.0f));
    }
    if (std::isfinite(text->opacity)) setFloat(*p, kOpacity, clamp01(text->opacity));
    p->set(kTextAutoResize, 1);
    setTransform(*p, text->transform);
    p->set(kHorizontalConstraint, 4);
    p->set(kVerticalConstraint, 4);
  });
}

// ---- after-passes ----

void SvgNodeCreator::applyScale(const dataproc::NodePtr& frame, float scale) {
  std::shared_ptr<dataproc::ITree> live = view();
  if (!live || !frame) return;
  const entity::ProKeyBitSet& keys = entity::scalablePropertyKeys();
  const float factor = std::abs(scale);
  dataproc::NodeChanges pairs;
  auto collector = [&](const dataproc::NodePtr& node) {
    if (!node) return true;
    auto changes = std::make_shared<entity::SharedProperty>();
    for (uint32_t field = 1; field <= 427; ++field) {
      if (!keys.test(field)) continue;
      uint32_t word = 0;
      if (!node->getInto(field, word)) continue;
      changes->set(field, entity::scaleStoredValue(field, word, factor, 0));
    }
    pairs.emplace_back(node, changes);
    return true;
  };
  for (const dataproc::NodePtr& child : live->childrenOf(frame->nodeId()).toVector()) {
    if (child) live->depthFirstTraversal(child, collector);
  }
  applyChanges(std::move(pairs));
}

void SvgNodeCreator::offsetChildren(const dataproc::NodePtr& frame, vexa::Point offset) {
  std::shared_ptr<dataproc::ITree> live = view();
  if (!live || !frame) return;
  dataproc::NodeChanges pairs;
  for (const dataproc::NodePtr& child : live->childrenOf(frame->nodeId()).toVector()) {
    if (!child) continue;
    vexa::Matrix m = storedTransform(*child);
    m.postTranslate(offset.x, offset.y);
    auto changes = std::make_shared<entity::SharedProperty>();
    setTransform(*changes, m);
    pairs.emplace_back(child, changes);
  }
  applyChanges(std::move(pairs));
}

void SvgNodeCreator::layoutTexts(const dataproc::NodePtr& frame) {
  std::shared_ptr<dataproc::ITree> live = view();
  if (!textLayout_ || !live || !frame) return;
  dataproc::NodeChanges pairs;
  live->depthFirstTraversal(frame, [&](const dataproc::NodePtr& node) {
    if (!node || node->nodeType() != kTextType) return true;
    std::shared_ptr<Schema::DerivedTextData> derived = textLayout_->layout(node);
    if (!derived) return true;
    uint32_t autoResize = 0;
    node->getInto(kTextAutoResize, autoResize);
    std::shared_ptr<Schema::Vector> size = textLayout_->resultingSize(autoResize, derived, node);
    if (!size) return true;
    auto changes = std::make_shared<entity::SharedProperty>();
    setPooled(*changes, kDerivedTextData, derived);
    uint32_t align = 0;
    node->getInto(kTextAlignHorizontal, align);
    const float shift = align == 1 ? -0.5f * size->x() : align == 2 ? -size->x() : 0.0f;
    if (shift != 0) {
      vexa::Matrix m = storedTransform(*node);
      m.preTranslate(shift, 0);
      setTransform(*changes, m);
    }
    pairs.emplace_back(node, changes);
    return true;
  });
  applyChanges(std::move(pairs));
}

}  // namespace behavior
