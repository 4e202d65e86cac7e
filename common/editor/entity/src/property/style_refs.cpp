#include "entity/src/property/style_refs.h"

#include <bit>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"

namespace entity {
namespace {

constexpr uint32_t kVectorDataField = 31;
constexpr uint32_t kTextDataField = 42;
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kChangeStyleFields[] = {19, 20, 83, 84};
constexpr uint32_t kGetterStyleFields[] = {19, 20, 84, 83};

using Changes = std::vector<std::shared_ptr<Schema::NodeChange>>;

void insertCountable(IdRefSet& set, const IdRef& ref) {
  if (!isIdRefUnresolved(ref)) set.insert(ref);
}

IdRef changeStyleId(const Schema::NodeChange& change, uint32_t field) {
  switch (field) {
    case 19:
      return change.styleIdForFill();
    case 20:
      return change.styleIdForStrokeFill();
    case 83:
      return change.styleIdForText();
    default:
      return change.styleIdForEffect();
  }
}

// The change lists nested in a change's text, vector and component data, in that order.
template <class Fn>
void forNestedLists(const std::shared_ptr<const Schema::TextData>& text,
                    const std::shared_ptr<const Schema::VectorData>& vector,
                    const std::shared_ptr<const Schema::ComponentData>& component, Fn&& fn) {
  if (text && text->styleOverrideTable()) fn(*text->styleOverrideTable());
  if (vector && vector->styleOverrideTable()) fn(*vector->styleOverrideTable());
  if (component && component->overrides()) fn(*component->overrides());
}

template <class T>
std::shared_ptr<const T> pooledField(const SharedPropertyGetter& getter, uint32_t field, bool deep) {
  uint32_t id;
  if (!(deep ? getter.getInto(field, id) : getter.getOwn(field, id))) return nullptr;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return nullptr;
  std::any value = pools->resolveAny(field, id);
  if (auto* p = std::any_cast<std::shared_ptr<const T>>(&value)) return *p;
  return nullptr;
}

IdRef getterStyleId(const SharedPropertyGetter& getter, uint32_t field) {
  return getter.has(field, true) ? pooledField<Schema::StyleId>(getter, field, true) : nullptr;
}

}  // namespace

const ProKeyBitSet& styleFieldKeys() {
  static const ProKeyBitSet keys{19, 20, 83, 84, 85};
  return keys;
}

IdRefSet collectChangeStyleRefs(const Changes& changes) {
  IdRefSet out;
  for (const auto& change : changes) {
    if (!change) continue;
    for (uint32_t field : kChangeStyleFields) insertCountable(out, changeStyleId(*change, field));
    forNestedLists(change->textData(), change->vectorData(), change->componentData(),
                   [&](const Changes& nested) { out.mergeFrom(collectChangeStyleRefs(nested)); });
  }
  return out;
}

IdRefSet collectGetterStyleRefs(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  IdRefSet out;
  if (!getter) return out;
  for (uint32_t field : kGetterStyleFields) insertCountable(out, getterStyleId(*getter, field));
  forNestedLists(pooledField<Schema::TextData>(*getter, kTextDataField, true),
                 pooledField<Schema::VectorData>(*getter, kVectorDataField, true),
                 pooledField<Schema::ComponentData>(*getter, kComponentDataField, true),
                 [&](const Changes& nested) { out.mergeFrom(collectChangeStyleRefs(nested)); });
  return out;
}

IdRefSet collectNodeStyleRefs(const std::shared_ptr<BaseNodeMixin>& node, bool withInstanceOverrides) {
  IdRefSet out;
  if (!node) return out;
  const uint32_t type = uint32_t(node->nodeType());
  if (!is_scene_node_type(type)) return out;
  if (asSceneNode(node)) {
    insertCountable(out, resolveStyleIdForFill(*node));
    insertCountable(out, resolveStyleIdForStrokeFill(*node));
    insertCountable(out, resolveStyleIdForEffect(*node));
  }
  if (type == 13) {
    insertCountable(out, resolveStyleIdForText(*node));
    if (auto text = getTextData(*node); text && text->styleOverrideTable()) {
      out.mergeFrom(collectChangeStyleRefs(*text->styleOverrideTable()));
    }
  }
  if (type == 6) {
    if (auto vector = getVectorData(*node); vector && vector->styleOverrideTable()) {
      out.mergeFrom(collectChangeStyleRefs(*vector->styleOverrideTable()));
    }
  }
  if (type == 16 && withInstanceOverrides) {
    if (auto* instance = dynamic_cast<InstanceNode*>(node.get());
        instance && instance->state().subNodeStore) {
      for (const auto& [id, keeper] : instance->state().subNodeStore->keepers()) {
        out.mergeFrom(collectGetterStyleRefs(keeper));
      }
    }
  }
  return out;
}

bool hasChangeStyleRefs(const Changes& changes) {
  for (const auto& change : changes) {
    if (!change) continue;
    for (uint32_t field : kChangeStyleFields) {
      if (!isIdRefUnresolved(changeStyleId(*change, field))) return true;
    }
    bool found = false;
    forNestedLists(change->textData(), change->vectorData(), change->componentData(),
                   [&](const Changes& nested) { found = found || hasChangeStyleRefs(nested); });
    if (found) return true;
  }
  return false;
}

bool hasComponentDataStyleRefs(const std::shared_ptr<const Schema::ComponentData>& data) {
  return data && data->overrides() && hasChangeStyleRefs(*data->overrides());
}

bool hasStyleRefs(const std::shared_ptr<const SharedPropertyGetter>& getter) {
  if (!getter) return false;
  for (uint32_t field : kGetterStyleFields) {
    if (!isIdRefUnresolved(getterStyleId(*getter, field))) return true;
  }
  bool found = false;
  forNestedLists(pooledField<Schema::TextData>(*getter, kTextDataField, true),
                 pooledField<Schema::VectorData>(*getter, kVectorDataField, true),
                 pooledField<Schema::ComponentData>(*getter, kComponentDataField, true),
                 [&](const Changes& nested) { found = found || hasChangeStyleRefs(nested); });
  return found;
}

bool hasNestedStyleRef(const std::shared_ptr<const SharedPropertyGetter>& getter, uint32_t field) {
  if (!getter || (field != 83 && field != 19)) return false;
  auto search = [&](const Changes* changes) {
    if (!changes) return false;
    for (const auto& change : *changes) {
      if (change && !isIdRefUnresolved(changeStyleId(*change, field))) return true;
    }
    return false;
  };
  auto text = pooledField<Schema::TextData>(*getter, kTextDataField, false);
  if (text && search(text->styleOverrideTable())) return true;
  auto vector = pooledField<Schema::VectorData>(*getter, kVectorDataField, false);
  return vector && search(vector->styleOverrideTable());
}

bool touchesStyleRefs(const ProKeyBitSet& keys) {
  return keySetsIntersect(keys, styleFieldKeys()) || keys.test(kVectorDataField) ||
         keys.test(kTextDataField) || keys.test(kComponentDataField);
}

bool keySetsIntersect(const ProKeyBitSet& a, const ProKeyBitSet& b) {
  auto count = [](const ProKeyBitSet& s) {
    int n = 0;
    for (uint64_t w : s.words()) n += std::popcount(w);
    return n;
  };
  const bool aSmaller = count(a) <= count(b);
  const ProKeyBitSet& walked = aSmaller ? a : b;
  const ProKeyBitSet& other = aSmaller ? b : a;
  bool found = false;
  walked.forEach([&](uint32_t field) {
    found = other.test(field);
    return !found;
  });
  return found;
}

bool isAssetRefIncomplete(const std::shared_ptr<const Schema::AssetRef>& ref) {
  return !ref || !ref->assetKey() || !ref->version() || ref->assetKey()->empty() || ref->version()->empty();
}

}  // namespace entity
