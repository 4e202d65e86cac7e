#include "behavior/src/page_colors_collection.h"

#include <algorithm>

#include "dataproc/src/tree/text_style_fingerprint.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/shape_defaults.h"
#include "entity/src/pools/entity_pools.h"

namespace behavior {

namespace {

constexpr uint32_t kTextType = 13;
constexpr uint32_t kStyleIdForFill = 19;
constexpr uint32_t kStyleIdForStrokeFill = 20;
constexpr uint32_t kFillPaints = 21;
constexpr uint32_t kStrokePaints = 22;
constexpr uint32_t kStyleTypeField = 76;
constexpr uint32_t kStyleIdField = 88;

}  // namespace

bool PageColorsCollection::paintsOf(const entity::PropertyReaderPtr& fields, uint32_t styleField,
                                    uint32_t paintsField,
                                    std::vector<std::shared_ptr<Schema::Paint>>& out) const {
  auto pools = entity::globalEntityPools();
  if (!pools || !fields) return false;
  uint32_t word = 0;
  std::shared_ptr<const Schema::StyleId> ref;
  if (fields->has(styleField, true) && fields->getInto(styleField, word))
    ref = entity::resolve<Schema::StyleId>(*pools, styleField, word);
  if (ref && (ref->guid() || ref->assetRef())) {
    if (!tree_) return false;
    auto nonConst = std::make_shared<Schema::StyleId>(*ref);
    if (std::shared_ptr<entity::BaseNodeMixin> style = tree_->getNode(nonConst)) {
      // A reference to something that is not a style contributes nothing.
      entity::PropertyReaderPtr view = style->propertyView();
      if (!view || !view->has(kStyleTypeField, true)) return false;
      if (view->getInto(paintsField, word))
        out = entity::resolveList<Schema::Paint>(*pools, paintsField, word);
      return true;
    }
    // A reference missing from the document falls back to the node's own paints.
  }
  if (fields->getInto(paintsField, word)) out = entity::resolveList<Schema::Paint>(*pools, paintsField, word);
  return true;
}

void PageColorsCollection::collect(std::vector<PaintUsage>& out,
                                   const std::shared_ptr<entity::BaseNodeMixin>& node, uint32_t styleField,
                                   uint32_t paintsField) const {
  std::vector<std::shared_ptr<Schema::Paint>> paints;
  if (!paintsOf(node->propertyView(), styleField, paintsField, paints) || paints.empty()) return;
  out.push_back(PaintUsage{node, paintsField, -1, 0, {}, std::move(paints)});
}

std::vector<PaintUsage> PageColorsCollection::collectNodePaints(
    const std::shared_ptr<entity::BaseNodeMixin>& node) const {
  std::vector<PaintUsage> out;
  if (!node) return out;
  if (uint32_t(node->nodeType()) != kTextType) {
    collect(out, node, kStyleIdForFill, kFillPaints);
    collect(out, node, kStyleIdForStrokeFill, kStrokePaints);
    return out;
  }
  collect(out, node, kStyleIdForStrokeFill, kStrokePaints);
  dataproc::TextStyleTable table = dataproc::TextStyleTable::ofNode(node);
  const std::vector<uint32_t>& ids = table.characterStyleIds();
  const bool styled = std::any_of(ids.begin(), ids.end(), [](uint32_t id) { return id != 0; });
  if (!styled || !table.hasOverrideTable()) {
    collect(out, node, kStyleIdForFill, kFillPaints);
    return out;
  }
  entity::PropertyReaderPtr view = node->propertyView();
  std::vector<uint32_t> seen;
  for (uint32_t id : ids) {
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    auto run = view ? view->clone() : std::make_shared<entity::SharedProperty>();
    if (id != 0) {
      if (auto entry = table.overrideFor(id)) {
        for (const auto& pair : entry->fields()) {
          if (pair.field != kStyleIdField) run->set(pair.field, pair.value);
        }
      }
    }
    std::vector<std::shared_ptr<Schema::Paint>> paints;
    if (!paintsOf(run, kStyleIdForFill, kFillPaints, paints) || paints.empty()) continue;
    out.push_back(PaintUsage{node, kFillPaints, -1, 0, {}, std::move(paints)});
  }
  return out;
}

std::shared_ptr<Schema::Paint> PageColorsCollection::makeSolidPaint(const CollectedColor& color) {
  auto paint = std::make_shared<Schema::Paint>();
  paint->set_type(Schema::PaintType(0));
  paint->set_blendMode(Schema::BlendMode(1));
  paint->set_visible(true);
  paint->set_opacity(color.a);
  paint->set_color(entity::makeColor(color.r, color.g, color.b, 1.0f));
  return paint;
}

}  // namespace behavior
