#include "ui/src/views/node_view_support.h"

#include <cstring>

#include "dataproc/src/node_types.h"
#include "entity/src/nodes/node_reads.h"

namespace ui {
namespace {

constexpr uint32_t kSizeField = 11;
constexpr uint32_t kMaskField = 13;
constexpr uint32_t kMaskTypeField = 14;
constexpr uint32_t kStrokeWeightField = 15;
constexpr uint32_t kStrokeAlignField = 16;
constexpr uint32_t kStrokePaintsField = 22;
constexpr uint32_t kEffectsField = 24;
constexpr uint32_t kCornerSmoothingField = 37;
constexpr uint32_t kArcDataField = 38;
constexpr uint32_t kFrameMaskDisabledField = 40;
constexpr uint32_t kStrokeInside = 1;
constexpr uint32_t kStrokeOutside = 2;

template <class T>
std::vector<std::shared_ptr<T>> readList(const dataproc::NodePtr& node, uint32_t field) {
  uint32_t word = 0;
  auto pools = entity::globalEntityPools();
  if (!pools || !readWord(node, field, word)) return {};
  return entity::resolveList<T>(*pools, field, word);
}

}  // namespace

bool isVisiblePaint(const Schema::Paint& paint) {
  return (!paint.visible() || *paint.visible()) && (!paint.opacity() || *paint.opacity() != 0);
}

bool readWord(const dataproc::NodePtr& node, uint32_t field, uint32_t& out) {
  return node && node->getInto(field, out) && out != entity::kNoId;
}

bool readFlag(const dataproc::NodePtr& node, uint32_t field) {
  return node && dataproc::nodeFlag(*node, field);
}

float readFloat(const dataproc::NodePtr& node, uint32_t field, float absent) {
  uint32_t word = 0;
  if (!readWord(node, field, word)) return absent;
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

EffectList collectNodeEffects(const dataproc::NodePtr& node, const dataproc::DisplayReader*) {
  return readList<Schema::Effect>(node, kEffectsField);
}

bool hasEffectOfType8Or3(const EffectList& effects) {
  for (const auto& e : effects) {
    if (e && e->type() && (uint32_t(*e->type()) == 8 || uint32_t(*e->type()) == 3)) return true;
  }
  return false;
}

PaintList nodePaints(const dataproc::NodePtr& node, uint32_t field) {
  return readList<Schema::Paint>(node, field);
}

bool hasPaintOfType5Or7(const PaintList& paints) {
  for (const auto& p : paints) {
    if (p && p->type() && (uint32_t(*p->type()) == 5 || uint32_t(*p->type()) == 7)) return true;
  }
  return false;
}

int32_t maskCodeOf(const dataproc::NodePtr& node) {
  if (!readFlag(node, kMaskField)) return 0;
  uint32_t type = 0;
  return readWord(node, kMaskTypeField, type) ? int32_t(type) : 0;
}

int32_t toMaskTypeCode(int32_t code) {
  return code == 1 || code == 2 ? code : 0;
}

vexa::BlendMode toVexaBlendMode(uint32_t mode) {
  static constexpr int32_t kCodes[] = {16, 24, 29, 19, 17, 14, 12, 18, 15, 21, 20, 22, 23, 25, 26, 27, 28};
  if (mode >= 2 && mode <= 18) return vexa::BlendMode(kCodes[mode - 2]);
  return vexa::BlendMode(3);
}

render::View::Styles buildLayerStyles(const EffectList&, bool, bool) {
  return {};
}

render::View::Filters buildLayerFilters(const EffectList&) {
  return {};
}

vexa::Rect expandByLayerStyles(const vexa::Rect& rect, const dataproc::NodePtr&,
                               const dataproc::DisplayReader*) {
  return rect;
}

std::shared_ptr<const Schema::Vector> nodeSize(const dataproc::NodePtr& node) {
  uint32_t word = 0;
  auto pools = entity::globalEntityPools();
  if (!pools || !readWord(node, kSizeField, word)) return nullptr;
  return entity::resolve<Schema::Vector>(*pools, kSizeField, word);
}

vexa::Rect nodeSizeRect(const dataproc::NodePtr& node) {
  auto size = nodeSize(node);
  if (!size || !(size->x() > 0 || size->y() > 0)) return vexa::Rect::MakeEmpty();
  return vexa::Rect::MakeLTRB(0, 0, size->x(), size->y());
}

vexa::Rect nodeStrokeBounds(const dataproc::NodePtr& node, const dataproc::DisplayReader*) {
  const float weight = readFloat(node, kStrokeWeightField, 0);
  if (!(weight > 0)) return vexa::Rect::MakeEmpty();
  bool visible = false;
  for (const auto& p : nodePaints(node, kStrokePaintsField)) visible = visible || (p && isVisiblePaint(*p));
  if (!visible) return vexa::Rect::MakeEmpty();
  vexa::Rect box = nodeSizeRect(node);
  uint32_t align = 0;
  readWord(node, kStrokeAlignField, align);
  const float outset = align == kStrokeInside ? 0 : align == kStrokeOutside ? weight : weight / 2;
  return vexa::Rect::MakeLTRB(box.left - outset, box.top - outset, box.right + outset, box.bottom + outset);
}

bool isUnclippedFrame(const dataproc::NodePtr& node) {
  if (!node) return false;
  const uint32_t type = uint32_t(node->nodeType());
  return (type == 4 || type == 15 || type == 16 || type == 32) && readFlag(node, kFrameMaskDisabledField);
}

bool hasNoCornerSmoothing(const dataproc::NodePtr& node) {
  uint32_t arc = 0;
  return !(readFloat(node, kCornerSmoothingField, 0) > 0) && !readWord(node, kArcDataField, arc);
}

}  // namespace ui
