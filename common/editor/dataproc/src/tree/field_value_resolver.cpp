#include "dataproc/src/tree/field_value_resolver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataproc/src/tree/node_tree_utils.h"
#include "dataproc/src/tree/type_reset_value.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/src/property/scale_handlers.h"

namespace dataproc {

namespace {

constexpr uint32_t kDerivedTextDataField = 165;
constexpr uint32_t kFirstSubField = 10000;
constexpr uint32_t kLastSubField = 10007;
// The variable field that binds each sub-field.
constexpr uint32_t kSubFieldVariables[] = {12, 13, 28, 29, 24, 26, 25, 27};

const entity::ProKeyBitSet& structuredFields() {
  static const entity::ProKeyBitSet kFields{21, 22, 24, 31, 42, 86, 124, 126, 129};
  return kFields;
}

bool inMask(const entity::ProKeyBitSet& mask, uint32_t field) {
  if (field >= 1 && field <= 427) return mask.test(field);
  if (field >= kFirstSubField && field <= kLastSubField) return mask.test(field - 9520);
  return false;
}

std::any resolveWord(uint32_t field, uint32_t word) {
  auto pools = entity::globalEntityPools();
  return pools ? pools->resolveAny(field, word) : std::any(word);
}

ResolvedField concrete(uint32_t field, uint32_t word, bool authored = false) {
  return ResolvedField{kResolvedValue, resolveWord(field, word), 1.0f, authored};
}

// The node's consumption map holds an entry for the variable field without a variable: the
// binding inherited for that field was removed.
bool bindingRemoved(const NodePtr& node, uint32_t variableField) {
  auto map = get_variable_consumption_map(node);
  if (!map || !map->entries()) return false;
  for (const auto& entry : *map->entries()) {
    if (!entry || !entry->variableField() || uint32_t(*entry->variableField()) != variableField) continue;
    return !entry->value();
  }
  return false;
}

// The node's consumption map binds the variable field to a variable.
bool hasBinding(const NodePtr& node, uint32_t variableField) {
  auto map = get_variable_consumption_map(node);
  if (!map || !map->entries()) return false;
  for (const auto& entry : *map->entries()) {
    if (entry && entry->variableField() && uint32_t(*entry->variableField()) == variableField &&
        entry->value())
      return true;
  }
  return false;
}

bool isCompoundField(uint32_t field) {
  return field == 11 || field == 44 || field == 236 || field == 237;
}

template <class T>
std::shared_ptr<const T> sharedOf(const std::any& value) {
  if (const auto* p = std::any_cast<std::shared_ptr<const T>>(&value)) return *p;
  if (const auto* p = std::any_cast<std::shared_ptr<T>>(&value)) return *p;
  return nullptr;
}

const float* floatIn(const std::any& value) {
  return std::any_cast<float>(&value);
}
const std::string* stringIn(const std::any& value) {
  return std::any_cast<std::string>(&value);
}

std::shared_ptr<const Schema::Vector> layoutSize(const NodePtr& node) {
  auto pools = entity::globalEntityPools();
  entity::PropertyReaderPtr layout = node ? node->layoutView() : nullptr;
  uint32_t word;
  if (!pools || !layout || !layout->getInto(11, word)) return nullptr;
  return entity::resolve<Schema::Vector>(*pools, 11, word);
}

NodePtr sourceFor(const NodePtr& node, uint32_t field) {
  if (inMask(node->nonInheritedKeys(), field)) return nullptr;
  if (inMask(node->positionKeys(), field)) return node->positionSourceNode();
  return node->inheritSource();
}

}  // namespace

void ResolvedFieldCache::record(const entity::NodeIdPtr& id, uint32_t field, const ResolvedField& r) {
  if (r.kind == kResolvedNothing) return;
  auto [it, inserted] = records_.try_emplace(id);
  if (inserted) {
    it->second.max_load_factor(1.0f);
    it->second.reserve(8);
  }
  it->second[field] = r;
}

const ResolvedField& ResolvedFieldCache::lookup(const entity::NodeIdPtr& id, uint32_t field) const {
  auto it = records_.find(id);
  if (it == records_.end()) return default_;
  auto found = it->second.find(field);
  return found == it->second.end() ? default_ : found->second;
}

bool ResolvedFieldCache::contains(const entity::NodeIdPtr& id, uint32_t field) const {
  auto it = records_.find(id);
  return it != records_.end() && it->second.count(field) != 0;
}

void FieldValueResolver::registerHandler(uint8_t kind, std::shared_ptr<FieldValueHandler> handler) {
  handlers_[kind] = handler;
  if (!handler) return;
  order_.erase(std::remove(order_.begin(), order_.end(), kind), order_.end());
  const uint8_t priority = handler->priority();
  // After every kind of equal or lower priority; kinds whose handler is empty count as lowest.
  auto at = std::upper_bound(order_.begin(), order_.end(), priority, [&](uint8_t p, uint8_t existing) {
    auto h = handlerOf(existing);
    return h && p < h->priority();
  });
  order_.insert(at, kind);
}

std::shared_ptr<FieldValueHandler> FieldValueResolver::handlerOf(uint8_t kind) const {
  auto it = handlers_.find(kind);
  return it == handlers_.end() ? nullptr : it->second;
}

std::any FieldValueResolver::resolveValue(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                          uint32_t field, bool authoredFirst) {
  if (!node) return {};
  ResolvedField r = initialResolution(tree, node, field, authoredFirst);
  if (isCompoundField(field)) {
    if (r.kind == kResolvedNothing)
      r = compoundFallback(tree, node, field);
    else if (r.kind == kResolvedValue && !r.authored && r.value.has_value())
      applySubFieldBindings(tree, node, field, r.value);
  }
  cache_.record(node->nodeId(), field, r);
  for (int step = 0; step < kMaxContinuations; ++step) {
    if (r.kind == kResolvedNothing) return {};
    if (r.kind == kResolvedValue) return entity::scaleValue(field, r.value, r.factor, 0);
    auto handler = handlerOf(r.kind);
    if (!handler) return {};
    ResolvedField next;
    handler->continueResolve(next, tree, node, field, r);
    r = std::move(next);
  }
  return {};
}

ResolvedField FieldValueResolver::initialResolution(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                                    uint32_t field, bool authoredFirst) {
  if (!node || depth_ >= kMaxInheritDepth) return {};
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(depth_);

  if (node->inheritSource()) {
    ResolvedField r;
    if (authoredFirst && inMask(node->geometryKeys(), field)) {
      r = derivedFieldPass(tree, node, field);
      if (r.kind != kResolvedNothing) return r;
    }
    r = overridePass(tree, node, field);
    if (r.kind != kResolvedNothing) return r;
    if (entity::scalablePropertyKeys().test(field) && inMask(node->instanceOwnKeys(), field)) {
      entity::PropertyReaderPtr layout = node->layoutView();
      if (layout && layout->has(field, false)) {
        r = handlerPass(tree, node, layout, field);
        if (r.kind != kResolvedNothing) return r;
      }
    }
    if (field >= kFirstSubField && field <= kLastSubField &&
        bindingRemoved(node, kSubFieldVariables[field - kFirstSubField]))
      return {};
    r = inheritedPass(tree, node, field);
    if (r.kind != kResolvedNothing) return r;
    return fallbackPass(tree, node, field);
  }

  if (inMask(structuredFields(), field)) return fallbackPass(tree, node, field);
  entity::PropertyReaderPtr view = node->propertyView();
  if (!view) return fallbackPass(tree, node, field);
  if (authoredFirst) {
    ResolvedField r = handlerPass(tree, node, view, field);
    if (r.kind != kResolvedNothing) {
      r.authored = r.kind == kResolvedValue;
      return r;
    }
    if (view->has(field, true)) return concrete(field, view->get(field), true);
    return fallbackPass(tree, node, field);
  }
  for (uint8_t kind : {kResolvedVariable, kResolvedStructured, kResolvedComponentProperty}) {
    auto handler = handlerOf(kind);
    if (!handler) continue;
    ResolvedField r;
    handler->tryResolve(r, tree, node, *view, field);
    if (r.kind != kResolvedNothing) {
      r.authored = false;
      return r;
    }
  }
  return fallbackPass(tree, node, field);
}

ResolvedField FieldValueResolver::handlerPass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                              const entity::PropertyReaderPtr& reader, uint32_t field) {
  if (!reader) return {};
  for (uint8_t kind : order_) {
    auto handler = handlerOf(kind);
    if (!handler) continue;
    ResolvedField r;
    handler->tryResolve(r, tree, node, *reader, field);
    if (r.kind != kResolvedNothing) return r;
  }
  if (reader->has(field, false)) return concrete(field, reader->get(field));
  return {};
}

ResolvedField FieldValueResolver::derivedFieldPass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                                   uint32_t field) {
  entity::PropertyReaderPtr reader =
      node->hasNestedId() ? entity::PropertyReaderPtr(node->derivedProperty()) : node->propertyView();
  if (!reader || !reader->has(field, false)) return {};
  return handlerPass(tree, node, reader, field);
}

ResolvedField FieldValueResolver::overridePass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                               uint32_t field) {
  entity::PropertyReaderPtr keeper = node->overrideKeeper();
  if (inMask(node->calculationExcludedKeys(), field) || !keeper) return {};
  ResolvedField r = handlerPass(tree, node, keeper, field);
  r.factor *= node->scaleFactor();
  r.factor *= nested_instance_scale(tree, node);
  if (r.kind == kResolvedNothing) {
    auto derived = node->derivedProperty();
    int64_t reset = type_reset_value_id(uint32_t(node->nodeType()), field);
    if (derived && derived->has(field, false) && reset != -1) r = concrete(field, uint32_t(reset));
  }
  return r;
}

ResolvedField FieldValueResolver::inheritedPass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                                uint32_t field) {
  NodePtr source = sourceFor(node, field);
  if (!source) return {};
  ResolvedField r;
  if (field == kDerivedTextDataField) {
    entity::PropertyReaderPtr view = source->propertyView();
    if (!view || !view->has(field, true)) return {};
    r = concrete(field, view->get(field));
  } else {
    if (!cache_.contains(source->nodeId(), field))
      cache_.record(source->nodeId(), field, initialResolution(tree, source, field, true));
    r = cache_.lookup(source->nodeId(), field);
    r.authored = false;
  }
  r.factor *= node->scaleFactor();
  r.factor *= nested_instance_scale(tree, node);
  return r;
}

ResolvedField FieldValueResolver::fallbackPass(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                               uint32_t field) {
  if (entity::PropertyReaderPtr view = node->propertyView()) {
    ResolvedField r = handlerPass(tree, node, view, field);
    if (r.kind != kResolvedNothing) return r;
  }
  for (entity::PropertyReaderPtr reader = node->layoutView(); reader; reader = reader->getterFor(field)) {
    ResolvedField r = handlerPass(tree, node, reader, field);
    if (r.kind != kResolvedNothing) return r;
  }
  return {};
}

void FieldValueResolver::applySubFieldBindings(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                               uint32_t field, std::any& value) {
  if (field == 11) {
    std::any w = resolveValue(tree, node, 10000, false);
    std::any h = resolveValue(tree, node, 10001, false);
    bool useWidth =
        w.has_value() && (hasBinding(node, 12) || (!bindingRemoved(node, 12) && !size_is_own(node)));
    bool useHeight =
        h.has_value() && (hasBinding(node, 13) || (!bindingRemoved(node, 13) && !size_is_own(node)));
    auto size = sharedOf<Schema::Vector>(value);
    if ((!useWidth && !useHeight) || !size) return;
    auto copy = std::make_shared<Schema::Vector>(*size);
    if (useWidth && floatIn(w)) copy->set_x(*floatIn(w));
    if (useHeight && floatIn(h)) copy->set_y(*floatIn(h));
    value = copy;
  } else if (field == 44) {
    std::any family = resolveValue(tree, node, 10002, false);
    std::any style = resolveValue(tree, node, 10003, false);
    auto font = sharedOf<Schema::FontName>(value);
    if ((!family.has_value() && !style.has_value()) || !font) return;
    auto copy = std::make_shared<Schema::FontName>(*font);
    if (stringIn(family)) copy->set_family(*stringIn(family));
    if (stringIn(style)) copy->set_style(*stringIn(style));
    value = copy;
  } else if (field == 236 || field == 237) {
    const uint32_t first = field == 236 ? 10004 : 10006;
    std::any a = resolveValue(tree, node, first, false);
    std::any b = resolveValue(tree, node, first + 1, false);
    auto limit = sharedOf<Schema::OptionalVector>(value);
    if ((!a.has_value() && !b.has_value()) || !limit) return;
    auto copy = std::make_shared<Schema::OptionalVector>(*limit);
    auto vector =
        copy->value() ? std::make_shared<Schema::Vector>(*copy->value()) : std::make_shared<Schema::Vector>();
    if (floatIn(a)) vector->set_x(*floatIn(a));
    if (floatIn(b)) vector->set_y(*floatIn(b));
    copy->set_value(vector);
    value = copy;
  }
}

ResolvedField FieldValueResolver::compoundFallback(const std::shared_ptr<ITree>& tree, const NodePtr& node,
                                                   uint32_t field) {
  if (!node) return {};
  auto map = get_variable_consumption_map(node);
  if (!map || !map->entries() || map->entries()->empty()) return {};
  entity::PropertyReaderPtr view = node->propertyView();
  if (!view || !view->has(field, true)) return {};
  std::any value = resolveWord(field, view->get(field));
  if (value.has_value()) applySubFieldBindings(tree, node, field, value);
  return ResolvedField{kResolvedValue, std::move(value), 1.0f, false};
}

bool size_is_own(const NodePtr& node) {
  if (!node) return false;
  if (entity::PropertyReaderPtr keeper = node->overrideKeeper(); keeper && keeper->has(11, false))
    return true;
  entity::PropertyReaderPtr layout = node->layoutView();
  if (!inMask(node->instanceOwnKeys(), 11) || !layout || !layout->has(11, false)) return false;
  if (NodePtr source = node->inheritSource()) {
    auto own = layoutSize(node), src = layoutSize(source);
    if (own && src) {
      const float m = node->scaleFactor();
      auto close = [](float a, float b) { return std::abs(a - b) < 0.001f; };
      bool equal = (close(own->x(), src->x() * m) && close(own->y(), src->y() * m)) ||
                   (close(own->x(), src->x()) && close(own->y(), src->y()));
      if (equal) return false;
    }
  }
  auto map = get_variable_consumption_map(node);
  if (!map || !map->entries()) return true;
  for (const auto& entry : *map->entries()) {
    if (!entry || !entry->variableField() || !entry->value()) continue;
    uint32_t key = uint32_t(*entry->variableField());
    if ((key == 12 || key == 13) && !hasBinding(node, key) && !bindingRemoved(node, key)) return false;
  }
  return true;
}

float nested_instance_scale(const std::shared_ptr<ITree>& tree, const NodePtr& node) {
  if (!tree || !node || !node->hasNestedId()) return 1.0f;
  float scale = 1.0f;
  entity::NodeIdPtr id = node->enclosingId();
  for (int level = 0; id && level < FieldValueResolver::kMaxInheritDepth; ++level) {
    NodePtr instance = tree->getNodeImpl(id);
    if (!instance) break;
    scale *= instance->scaleFactor();
    id = instance->hasNestedId() ? instance->enclosingId() : nullptr;
  }
  return scale;
}

}  // namespace dataproc
