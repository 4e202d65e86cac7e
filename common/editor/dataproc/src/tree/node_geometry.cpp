#include "dataproc/src/tree/node_geometry.h"

#include <cmath>
#include <mutex>

#include "dataproc/src/node_kinds.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"
#include "geometry/src/calculate.h"
#include "geometry/src/node_transform_3d.h"
#include "schema_gen/schema.h"

namespace entity {
namespace {

constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;

bool isSceneType(uint32_t type) {
  return type != 0 && dataproc::is_scene_node_type(Schema::NodeType(type));
}

template <class T>
const T* pooledField(const BaseNodeMixin& node, uint32_t field) {
  uint32_t word = 0;
  if (!node.getInto(field, word)) return nullptr;
  auto pools = globalEntityPools();
  auto pool = pools ? pools->typedPoolForField<T>(field) : nullptr;
  return pool ? pool->get(word) : nullptr;
}

const Schema::Vector* usableSize(const BaseNodeMixin& node) {
  const Schema::Vector* v = pooledField<Schema::Vector>(node, kSizeField);
  return v && std::isfinite(v->x()) && std::isfinite(v->y()) ? v : nullptr;
}

const Schema::Matrix* usableTransform(const BaseNodeMixin& node) {
  const Schema::Matrix* m = pooledField<Schema::Matrix>(node, kTransformField);
  if (!m) return nullptr;
  for (float c : {m->m00(), m->m01(), m->m02(), m->m10(), m->m11(), m->m12()}) {
    if (!std::isfinite(c)) return nullptr;
  }
  return m;
}

}  // namespace

vexa::Point getNodeSize(const std::shared_ptr<BaseNodeMixin>& node) {
  const Schema::Vector* v = node ? usableSize(*node) : nullptr;
  return v ? vexa::Point::Make(v->x(), v->y()) : vexa::Point::Make(0, 0);
}

vexa::Matrix getNodeTransform(const std::shared_ptr<BaseNodeMixin>& node) {
  if (!node || !isSceneType(uint32_t(node->nodeType()))) return vexa::Matrix();
  const Schema::Matrix* m = usableTransform(*node);
  return m ? dataproc::to_matrix(*m) : vexa::Matrix();
}

float getNodeRotation(const std::shared_ptr<BaseNodeMixin>& node) {
  return geometry::getRotationDegrees(getNodeTransform(node));
}

vexa::Point getNodeCenterInParent(const std::shared_ptr<BaseNodeMixin>& node) {
  vexa::Matrix m = getNodeTransform(node);
  vexa::Point size = getNodeSize(node);
  vexa::Point a = m.mapXY(0, 0);
  vexa::Point b = m.mapXY(size.x, size.y);
  return vexa::Point::Make((a.x + b.x) / 2, (a.y + b.y) / 2);
}

vexa::Rect getNodeBoundsInParent(const std::shared_ptr<BaseNodeMixin>& node) {
  return geometry::mapSizeBounds(getNodeSize(node), getNodeTransform(node));
}

bool hasUsableGeometry(const std::shared_ptr<BaseNodeMixin>& node) {
  return node && usableSize(*node) && usableTransform(*node);
}

}  // namespace entity

namespace foundation {

bool is_real_3d_tree(const std::shared_ptr<dataproc::ITree>& tree, const dataproc::NodePtr& node) {
  if (!node) return false;
  if (!tree) return dataproc::is_real_3d_node(node);
  bool found = false;
  tree->walkAncestors(
      node,
      [&](const dataproc::NodePtr& visited) {
        found = dataproc::is_real_3d_node(visited);
        return !found;
      },
      true);
  return found;
}

}  // namespace foundation

namespace dataproc {
namespace {

constexpr uint32_t kMaskField = 13;
constexpr uint32_t kFrameMaskDisabledField = 40;
constexpr uint32_t kVisibleField = 6;
constexpr uint32_t kIndependentField = 389;
constexpr uint32_t kFlatProjectionField = 395;
constexpr uint32_t kFrameType = 4;

bool isSceneNode(const NodePtr& node) {
  uint32_t type = nodeTypeOf(node);
  return type != 0 && is_scene_node_type(Schema::NodeType(type));
}

bool isFrameLike(const NodePtr& node) {
  return node && is_frame_like_type(node->nodeType());
}

bool isVisible(const NodePtr& node) {
  uint32_t word = 0;
  return !node->getInto(kVisibleField, word) || word != 0;
}

vexa::Matrix3D embed(const vexa::Matrix& m) {
  vexa::Matrix3D out;
  out.setRow(0, {m.getScaleX(), m.getSkewX(), 0, m.getTranslateX()});
  out.setRow(1, {m.getSkewY(), m.getScaleY(), 0, m.getTranslateY()});
  out.setRow(2, {0, 0, 1, 0});
  out.setRow(
      3, {m.get(vexa::Matrix::kMPersp0), m.get(vexa::Matrix::kMPersp1), 0, m.get(vexa::Matrix::kMPersp2)});
  return out;
}

vexa::Matrix3D concat(const vexa::Matrix3D& a, const vexa::Matrix3D& b) {
  vexa::Matrix3D out;
  out.setConcat(a, b);
  return out;
}

vexa::Matrix3D inverseOrIdentity(const vexa::Matrix3D& m) {
  vexa::Matrix3D inverse;
  return m.invert(&inverse) ? inverse : vexa::Matrix3D::I();
}

vexa::Rect bounds(const std::vector<geometry::Quad>& quads) {
  return geometry::boundsOfQuads(std::span<const geometry::Quad>(quads.data(), quads.size()));
}

std::mutex gDelegateMutex;
std::shared_ptr<BooleanGeometryDelegate> gDelegate;

}  // namespace

void NodeBounding::walk(const NodePtr& from, const std::function<bool(const NodePtr&)>& visitor) const {
  if (!from || !tree) return;
  tree->walkAncestors(from, visitor, true);
}

NodePtr NodeBounding::parent() const {
  return node && tree ? tree->parentNodeOf(node->nodeId()) : nullptr;
}

vexa::Matrix NodeBounding::relativeNonGroupTransform() const {
  vexa::Matrix acc = entity::getNodeTransform(node);
  NodePtr up = parent();
  if (!up) return acc;
  walk(up, [&](const NodePtr& visited) {
    uint32_t type = nodeTypeOf(visited);
    if (type != kGroupNodeType && type != kBooleanOperationNodeType) return false;
    acc = vexa::Matrix::Concat(entity::getNodeTransform(visited), acc);
    return true;
  });
  return acc;
}

vexa::Matrix NodeBounding::absoluteTransform() const {
  vexa::Matrix acc;
  walk(node, [&](const NodePtr& visited) {
    if (!isSceneNode(visited)) return false;
    acc = vexa::Matrix::Concat(entity::getNodeTransform(visited), acc);
    return true;
  });
  return acc;
}

float NodeBounding::absoluteRotation() const {
  return geometry::getRotationDegrees(absoluteTransform());
}

vexa::Rect NodeBounding::absoluteBounds() const {
  return geometry::mapSizeBounds(entity::getNodeSize(node), absoluteTransform());
}

vexa::Matrix3D NodeBounding::ownTransform3D(const NodePtr& n) {
  if (!n || !isSceneNode(n)) return vexa::Matrix3D::I();
  vexa::Matrix m = entity::getNodeTransform(n);
  if (nodeFlag(*n, kIndependentField))
    return geometry::makeIndependentTransform3D(m, entity::getNodeSize(n), n->property());
  return embed(m);
}

vexa::Matrix3D NodeBounding::originalAbsoluteTransform3D(const NodePtr& from) const {
  vexa::Matrix3D acc;
  walk(from, [&](const NodePtr& visited) {
    if (!isSceneNode(visited)) return false;
    acc = concat(ownTransform3D(visited), acc);
    return true;
  });
  return acc;
}

bool NodeBounding::isReal3D() const {
  if (!tree || !node) return false;
  return foundation::Transform3DRegistry::instance()->isRegistered3D(node->nodeId()) &&
         foundation::is_real_3d_tree(tree, node);
}

vexa::Matrix3D NodeBounding::flattenedTransform3D() const {
  vexa::Matrix3D m = originalAbsoluteTransform3D(node);
  auto project = [&](float x, float y) {
    auto h = m.mapHomogeneous(x, y, 0, 1);
    float w = h[3] != 0 ? h[3] : 1;
    return vexa::Point::Make(h[0] / w, h[1] / w);
  };
  vexa::Point o = project(0, 0);
  vexa::Point x = project(1, 0);
  float theta = geometry::angleBetweenPoints(x, o) - 90;
  vexa::Matrix rotate;
  rotate.setRotate(theta);
  vexa::Matrix r = vexa::Matrix::Concat(vexa::Matrix::MakeTrans(o.x, o.y), rotate);
  return embed(r);
}

vexa::Matrix3D NodeBounding::transform3D() const {
  if (isReal3D()) {
    NodePtr up = parent();
    if (!up) return vexa::Matrix3D::I();
    return concat(inverseOrIdentity(originalAbsoluteTransform3D(up)), flattenedTransform3D());
  }
  return ownTransform3D(node);
}

vexa::Matrix3D NodeBounding::absoluteTransform3D() const {
  if (isReal3D()) return flattenedTransform3D();
  vexa::Matrix3D acc;
  auto registry = foundation::Transform3DRegistry::instance();
  walk(node, [&](const NodePtr& visited) {
    if (!isSceneNode(visited)) return false;
    if (nodeTypeOf(visited) == kFrameType &&
        (nodeFlag(*visited, kFlatProjectionField) || !registry->keepsDepth(visited->nodeId()))) {
      acc.setRow(2, {0, 0, 1, 0});
    }
    acc = concat(NodeBounding(visited, tree).transform3D(), acc);
    return true;
  });
  return acc;
}

vexa::Rect NodeBounding::absoluteBounds3D() const {
  return geometry::mapSizeBounds3D(entity::getNodeSize(node), absoluteTransform3D());
}

vexa::Rect NodeBounding::boundsInParent3D() const {
  return geometry::mapSizeBounds3D(entity::getNodeSize(node), transform3D());
}

vexa::Rect NodeBounding::childrenBounds() const {
  if (!node || !tree) return vexa::Rect::MakeEmpty();
  std::vector<geometry::Quad> quads;
  for (const NodePtr& child : tree->getChildren(node).toVector()) {
    if (!child || !isSceneNode(child) || !entity::hasUsableGeometry(child)) continue;
    quads.push_back(geometry::mapSizeQuad(entity::getNodeSize(child), entity::getNodeTransform(child)));
  }
  return bounds(quads);
}

void BooleanGeometryDelegate::set(std::shared_ptr<BooleanGeometryDelegate> delegate) {
  std::lock_guard lock(gDelegateMutex);
  gDelegate = std::move(delegate);
}

std::shared_ptr<BooleanGeometryDelegate> BooleanGeometryDelegate::get() {
  std::lock_guard lock(gDelegateMutex);
  return gDelegate;
}

float GroupBounding::rotation() const {
  return geometry::getRotationDegrees(transform());
}

vexa::Matrix GroupBounding::transform() const {
  return vexa::Matrix::Concat(entity::getNodeTransform(node_), vexa::Matrix::MakeTrans(box_.left, box_.top));
}

vexa::Matrix GroupBounding::absoluteTransform() const {
  NodePtr up = node_ && tree_ ? tree_->parentNodeOf(node_->nodeId()) : nullptr;
  if (!up) return transform();
  return vexa::Matrix::Concat(NodeBounding(up, tree_).absoluteTransform(), transform());
}

vexa::Rect GroupBounding::groupBoundBox() const {
  vexa::Matrix3D g = NodeBounding(node_, tree_).absoluteTransform3D();
  vexa::Matrix3D inverse = inverseOrIdentity(g);
  std::vector<geometry::Quad> quads;
  bool masking = false;
  for (const NodePtr& child : children_) {
    if (!child) continue;
    bool include;
    if (nodeFlag(*child, kMaskField)) {
      masking = isVisible(child);
      include = masking;
    } else {
      if (isFrameLike(child) && nodeFlag(*child, kFrameMaskDisabledField)) masking = false;
      include = !masking && isVisible(child);
    }
    if (!include) continue;
    NodePtr up = tree_ ? tree_->parentNodeOf(child->nodeId()) : nullptr;
    NodeBounding bound(child, tree_);
    vexa::Matrix3D m = up && up != node_ ? concat(inverse, bound.absoluteTransform3D()) : bound.transform3D();
    quads.push_back(geometry::mapSizeQuad3D(entity::getNodeSize(child), m));
  }
  return bounds(quads);
}

vexa::Rect GroupBounding::calculateBoundBox() const {
  return groupBoundBox();
}

vexa::Rect FrameBounding::calculateBoundBox() const {
  vexa::Matrix a = NodeBounding(node_, tree_).absoluteTransform();
  std::vector<geometry::Quad> quads;
  bool masking = false;
  for (const NodePtr& child : children_) {
    if (!child) continue;
    bool include = true;
    if (nodeFlag(*child, kMaskField)) {
      masking = true;
    } else if (masking) {
      include = nodeFlag(*child, kFrameMaskDisabledField);
      if (include) masking = false;
    }
    if (!include) continue;
    NodePtr up = tree_ ? tree_->parentNodeOf(child->nodeId()) : nullptr;
    vexa::Matrix m = up && up != node_
                         ? geometry::relativeMatrix(NodeBounding(child, tree_).absoluteTransform(), a)
                         : entity::getNodeTransform(child);
    quads.push_back(geometry::mapSizeQuad(entity::getNodeSize(child), m));
  }
  return bounds(quads);
}

vexa::Rect BooleanBounding::calculateBoundBox() const {
  auto delegate = BooleanGeometryDelegate::get();
  return delegate ? delegate->bounds(node_, delegateTree_) : vexa::Rect::MakeEmpty();
}

vexa::Rect BooleanBounding::boundBox() const {
  if (box_.right > box_.left && box_.bottom > box_.top) return box_;
  return groupBoundBox();
}

vexa::Rect NodeListBounding::absoluteBounds() const {
  std::vector<geometry::Quad> quads;
  for (const NodePtr& n : nodes) {
    if (!entity::hasUsableGeometry(n)) continue;
    quads.push_back(geometry::mapSizeQuad(entity::getNodeSize(n), NodeBounding(n, tree).absoluteTransform()));
  }
  return bounds(quads);
}

vexa::Rect NodeListBounding::boundsRelativeTo(const NodePtr& reference) const {
  vexa::Matrix r = NodeBounding(reference, tree).absoluteTransform();
  std::vector<geometry::Quad> quads;
  for (const NodePtr& n : nodes) {
    if (!entity::hasUsableGeometry(n)) continue;
    vexa::Matrix m = geometry::relativeMatrix(NodeBounding(n, tree).absoluteTransform(), r);
    quads.push_back(geometry::mapSizeQuad(entity::getNodeSize(n), m));
  }
  return bounds(quads);
}

}  // namespace dataproc
