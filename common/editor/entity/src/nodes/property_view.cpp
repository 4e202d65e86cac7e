#include "entity/src/nodes/property_view.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/scale_handlers.h"

namespace dataproc {
namespace {

using entity::BaseNodeMixin;
using entity::NodeOwner;
using entity::NodeValueResolver;

constexpr uint32_t kEffectsField = 24;
constexpr uint32_t kVectorDataField = 31;
constexpr uint32_t kTextDataField = 42;

bool isBlobField(uint32_t field) {
  return field == kEffectsField || field == kVectorDataField || field == kTextDataField;
}

ProKeyBitSet without(ProKeyBitSet keys, const ProKeyBitSet& mask) {
  mask.forEach([&](uint32_t field) { keys.remove(field); });
  return keys;
}

ProKeyBitSet intersect(const ProKeyBitSet& keys, const ProKeyBitSet& mask) {
  ProKeyBitSet out;
  keys.forEach([&](uint32_t field) {
    if (mask.test(field)) out.add(field);
  });
  return out;
}

std::atomic<PooledValueScaler> gPooledScaler{nullptr};
std::atomic<uint64_t> gViewGeneration{1};

thread_local int tInheritDepth = 0;

struct DepthScope {
  DepthScope() { ++tInheritDepth; }
  ~DepthScope() { --tInheritDepth; }
};

}  // namespace

const NodeIdPtr& empty_node_id() {
  static const NodeIdPtr kEmpty;
  return kEmpty;
}

// OwnFirstPropertyGetter.

uint32_t OwnFirstPropertyGetter::get(uint32_t field) const {
  uint32_t word;
  if (primary_ && primary_->getOwn(field, word)) return word;
  return fallback_ ? fallback_->get(field) : 0;
}

bool OwnFirstPropertyGetter::has(uint32_t field, bool deep) const {
  if (primary_ && primary_->has(field, false)) return true;
  return deep && fallback_ && fallback_->has(field, true);
}

bool OwnFirstPropertyGetter::getInto(uint32_t field, uint32_t& out) const {
  if (primary_ && primary_->getOwn(field, out)) return true;
  return fallback_ && fallback_->getInto(field, out);
}

ProKeyBitSet OwnFirstPropertyGetter::keys(bool deep) const {
  ProKeyBitSet out = primary_ ? primary_->keys(false) : ProKeyBitSet();
  if (deep && fallback_) out |= fallback_->keys(true);
  return out;
}

bool OwnFirstPropertyGetter::getOwn(uint32_t field, uint32_t& out) const {
  return primary_ && primary_->getOwn(field, out);
}

const NodeIdPtr& OwnFirstPropertyGetter::nodeId() const {
  return primary_ ? primary_->nodeId() : empty_node_id();
}

// LayeredPropertyGetter.

uint32_t LayeredPropertyGetter::get(uint32_t field) const {
  uint32_t word;
  if (primary_ && primary_->getInto(field, word)) return word;
  return fallback_ ? fallback_->get(field) : 0;
}

bool LayeredPropertyGetter::has(uint32_t field, bool deep) const {
  if (primary_ && primary_->has(field, deep)) return true;
  return deep && fallback_ && fallback_->has(field, true);
}

bool LayeredPropertyGetter::getInto(uint32_t field, uint32_t& out) const {
  if (primary_ && primary_->getInto(field, out)) return true;
  return fallback_ && fallback_->getInto(field, out);
}

ProKeyBitSet LayeredPropertyGetter::keys(bool deep) const {
  ProKeyBitSet out = primary_ ? primary_->keys(deep) : ProKeyBitSet();
  if (deep && fallback_) out |= fallback_->keys(true);
  return out;
}

bool LayeredPropertyGetter::getOwn(uint32_t field, uint32_t& out) const {
  return primary_ && primary_->getOwn(field, out);
}

const NodeIdPtr& LayeredPropertyGetter::nodeId() const {
  if (primary_ && primary_->nodeId()) return primary_->nodeId();
  if (fallback_) return fallback_->nodeId();
  return empty_node_id();
}

// MaskedPropertyGetter.

uint32_t MaskedPropertyGetter::get(uint32_t field) const {
  const PropertyReader* source = pick(field);
  return source ? source->get(field) : 0;
}

bool MaskedPropertyGetter::has(uint32_t field, bool deep) const {
  const PropertyReader* source = pick(field);
  return source && source->has(field, deep);
}

bool MaskedPropertyGetter::getInto(uint32_t field, uint32_t& out) const {
  const PropertyReader* source = pick(field);
  return source && source->getInto(field, out);
}

ProKeyBitSet MaskedPropertyGetter::keys(bool deep) const {
  ProKeyBitSet out = a_ ? intersect(a_->keys(deep), mask_) : ProKeyBitSet();
  if (b_) out |= without(b_->keys(deep), mask_);
  return out;
}

bool MaskedPropertyGetter::getOwn(uint32_t field, uint32_t& out) const {
  const PropertyReader* source = pick(field);
  return source && source->getOwn(field, out);
}

const NodeIdPtr& MaskedPropertyGetter::nodeId() const {
  if (a_ && a_->nodeId()) return a_->nodeId();
  if (b_) return b_->nodeId();
  return empty_node_id();
}

// ForwardingPropertyGetter.

uint32_t ForwardingPropertyGetter::get(uint32_t field) const {
  uint32_t word = inner_ ? inner_->get(field) : 0;
  rewrite(field, word);
  return word;
}

bool ForwardingPropertyGetter::has(uint32_t field, bool deep) const {
  return inner_ && inner_->has(field, deep);
}

bool ForwardingPropertyGetter::getInto(uint32_t field, uint32_t& out) const {
  if (!inner_ || !inner_->getInto(field, out)) return false;
  rewrite(field, out);
  return true;
}

ProKeyBitSet ForwardingPropertyGetter::keys(bool deep) const {
  return inner_ ? inner_->keys(deep) : ProKeyBitSet();
}

bool ForwardingPropertyGetter::getOwn(uint32_t field, uint32_t& out) const {
  if (!inner_ || !inner_->getOwn(field, out)) return false;
  rewrite(field, out);
  return true;
}

const NodeIdPtr& ForwardingPropertyGetter::nodeId() const {
  return inner_ ? inner_->nodeId() : empty_node_id();
}

void BlobHookPropertyGetter::rewrite(uint32_t field, uint32_t& value) const {
  if (!isBlobField(field)) return;
  if (auto resolver = resolver_.lock()) resolver->adjustFieldValue(id_, field, &value);
}

// InheritedPropertyGetter.

template <class Fn>
auto InheritedPropertyGetter::withSource(Fn&& fn,
                                         decltype(fn(std::declval<const PropertyReader&>())) absent) const
    -> decltype(fn(std::declval<const PropertyReader&>())) {
  if (!id_ || tInheritDepth >= kMaxDepth) return absent;
  std::shared_ptr<NodeOwner> owner = owner_.lock();
  if (!owner) return absent;
  DepthScope scope;
  std::shared_ptr<BaseNodeMixin> node = owner->nodeById(id_);
  if (!node) return absent;
  // Mode 0 reads what the source stores (its layout view), mode 1 everything it shows.
  PropertyReaderPtr view = mode_ == 0 ? node->layoutView() : node->propertyView();
  return view ? fn(*view) : absent;
}

uint32_t InheritedPropertyGetter::get(uint32_t field) const {
  if (excluded(field)) return 0;
  return withSource([&](const PropertyReader& view) { return view.get(field); }, 0u);
}

bool InheritedPropertyGetter::has(uint32_t field, bool deep) const {
  if (excluded(field)) return false;
  return withSource([&](const PropertyReader& view) { return view.has(field, deep); }, false);
}

bool InheritedPropertyGetter::getInto(uint32_t field, uint32_t& out) const {
  if (excluded(field)) return false;
  return withSource([&](const PropertyReader& view) { return view.getInto(field, out); }, false);
}

ProKeyBitSet InheritedPropertyGetter::keys(bool deep) const {
  ProKeyBitSet keys = withSource([&](const PropertyReader& view) { return view.keys(deep); }, ProKeyBitSet());
  return exclude_ ? without(keys, *exclude_) : keys;
}

bool InheritedPropertyGetter::getOwn(uint32_t field, uint32_t& out) const {
  if (excluded(field)) return false;
  return withSource([&](const PropertyReader& view) { return view.getOwn(field, out); }, false);
}

const NodeIdPtr& InheritedPropertyGetter::nodeId() const {
  return empty_node_id();
}

// ScaledPropertyGetter.

void set_pooled_value_scaler(PooledValueScaler scaler) {
  gPooledScaler.store(scaler, std::memory_order_release);
}

void ScaledPropertyGetter::rewrite(uint32_t field, uint32_t& word) const {
  const float f = factor();
  if (f == 1.0f || word == entity::kNoId || !BaseNodeMixin::scalableKeys().test(field)) return;
  if (!entity::globalEntityPools()) return;
  PooledValueScaler scaler = gPooledScaler.load(std::memory_order_acquire);
  word = scaler ? scaler(field, word, f) : entity::scaleStoredValue(field, word, f, 0);
}

// Composition.

namespace {

// A node's committed set as a view layer: everything the set answers with its own layers (its
// per-field sources and parent set) counts as its own values.
class CommittedLayer final : public PropertyReader {
 public:
  explicit CommittedLayer(PropertyReaderPtr set) : set_(std::move(set)) {}
  uint32_t get(uint32_t field) const override { return set_->get(field); }
  bool has(uint32_t field, bool) const override { return set_->has(field, true); }
  bool getInto(uint32_t field, uint32_t& out) const override { return set_->getInto(field, out); }
  ProKeyBitSet keys(bool) const override { return set_->keys(true); }
  bool getOwn(uint32_t field, uint32_t& out) const override { return set_->getInto(field, out); }
  const NodeIdPtr& nodeId() const override { return set_->nodeId(); }

 private:
  PropertyReaderPtr set_;
};

PropertyReaderPtr committedLayer(const std::shared_ptr<PropertyReader>& set) {
  return set ? std::make_shared<CommittedLayer>(set) : nullptr;
}

// The inputs of one node's view, gathered once per build.
struct ViewInputs {
  const BaseNodeMixin& node;
  PropertyReaderPtr committed;
  PropertyReaderPtr defaults;
  PropertyReaderPtr reader;
  PropertyReaderPtr secondary;
  PropertyReaderPtr builtin;
  const ProKeyBitSet& ownKeys;
  const ProKeyBitSet& positionKeys;
  const ProKeyBitSet& linkKeys;
  NodeIdPtr id;
  bool hasResolver;

  explicit ViewInputs(const BaseNodeMixin& n)
      : node(n),
        committed(committedLayer(n.committedProperty())),
        defaults(n.prototype()),
        reader(n.reader()),
        secondary(n.secondaryReader()),
        builtin(n.builtinDefaults()),
        ownKeys(n.ownKeys()),
        positionKeys(n.positionKeys()),
        linkKeys(n.linkKeys()),
        id(committed ? committed->nodeId() : nullptr),
        hasResolver(n.readContextAddress() != nullptr) {}

  bool nestedCopy() const { return id && id->record() && id->parent() && node.inheritFrom() && reader; }

  PropertyReaderPtr inherited(const NodeIdPtr& from, int mode, const ProKeyBitSet* exclude) const {
    return std::make_shared<InheritedPropertyGetter>(from, node.ownerRef(), mode, exclude);
  }
  PropertyReaderPtr ownFirst(PropertyReaderPtr p, PropertyReaderPtr f) const {
    return std::make_shared<OwnFirstPropertyGetter>(std::move(p), std::move(f));
  }
  PropertyReaderPtr masked(const ProKeyBitSet& mask, PropertyReaderPtr a, PropertyReaderPtr b) const {
    return std::make_shared<MaskedPropertyGetter>(mask, std::move(a), std::move(b));
  }

  PropertyReaderPtr hook(PropertyReaderPtr v) const {
    if (!v || !id || !hasResolver) return v;
    return std::make_shared<BlobHookPropertyGetter>(id, node.readContextRef(), std::move(v));
  }
  PropertyReaderPtr resolve(PropertyReaderPtr v) const {
    if (!hasResolver || !id) return v;
    return std::make_shared<ResolvedPropertyGetter>(id, node.readContextRef(), std::move(v));
  }
  PropertyReaderPtr scaled(PropertyReaderPtr v, bool both) const {
    PropertyReaderPtr hooked = hook(std::move(v));
    const auto& scale = node.scaleFactorPtr();
    const auto& second = node.secondScaleFactorPtr();
    if (!(scale || (both && second))) return hooked;
    return std::make_shared<ScaledPropertyGetter>(scale, both ? second : nullptr, std::move(hooked));
  }
  PropertyReaderPtr builtinLayer(PropertyReaderPtr v) const {
    if (!builtin || ownKeys.empty()) return v;
    return masked(ownKeys, ownFirst(committed, builtin), std::move(v));
  }
  PropertyReaderPtr position(PropertyReaderPtr v, int flag) const {
    const NodeIdPtr& from = node.positionInheritFrom();
    if (!from || positionKeys.empty()) return v;
    PropertyReaderPtr a = inherited(from, flag, nullptr);
    if (flag == 1) a = ownFirst(scaled(reader, true), scaled(a, false));
    return masked(positionKeys, std::move(a), std::move(v));
  }

  // The committed view, with or without the type defaults.
  PropertyReaderPtr committedView(bool withDefaults) const {
    PropertyReaderPtr i = node.inheritFrom() ? inherited(node.inheritFrom(), 0, &ownKeys) : nullptr;
    PropertyReaderPtr f;
    if (withDefaults && i && defaults) {
      f = std::make_shared<LayeredPropertyGetter>(i, defaults);
    } else if (i) {
      f = i;
    } else if (withDefaults) {
      f = defaults;
    }
    return position(builtinLayer(ownFirst(committed, std::move(f))), 0);
  }

  // The view of the instance side: the reader's own fields over the inherited node, with the own
  // and position fields from their places.
  PropertyReaderPtr sourceSide(const PropertyReaderPtr& k) const {
    PropertyReaderPtr i = node.inheritFrom() ? inherited(node.inheritFrom(), 1, &ownKeys) : nullptr;
    PropertyReaderPtr v = scaled(ownFirst(reader, std::move(i)), true);
    if (!ownKeys.empty()) v = masked(ownKeys, hook(k), std::move(v));
    return position(std::move(v), 1);
  }

  PropertyReaderPtr nestedSource() const {
    PropertyReaderPtr k = committedView(true);
    PropertyReaderPtr v = sourceSide(k);
    if (!linkKeys.empty()) v = masked(linkKeys, hook(k), v);
    return v;
  }

  PropertyReaderPtr withViewKey(PropertyReaderPtr v) const {
    const PropertyReaderPtr& key = node.viewKey();
    return key ? ownFirst(key, std::move(v)) : v;
  }

  PropertyReaderPtr build() const {
    if (nestedCopy()) {
      PropertyReaderPtr v = nestedSource();
      if (secondary) v = ownFirst(hook(secondary), std::move(v));
      return resolve(withViewKey(std::move(v)));
    }
    if (node.inheritFrom() && reader) {
      PropertyReaderPtr v = sourceSide(committedView(true));
      if (!linkKeys.empty()) v = masked(linkKeys, ownFirst(hook(committed), v), v);
      if (secondary) v = ownFirst(hook(secondary), std::move(v));
      return resolve(withViewKey(std::move(v)));
    }
    const bool ownerAlive = !node.ownerRef().expired();
    PropertyReaderPtr v;
    if (committed) {
      PropertyReaderPtr i =
          node.inheritFrom() && ownerAlive ? inherited(node.inheritFrom(), 0, &ownKeys) : nullptr;
      PropertyReaderPtr d = i ? ownFirst(i, defaults) : defaults;
      v = ownFirst(committed, std::move(d));
    } else {
      NodeIdPtr source = node.contextSource();
      PropertyReaderPtr i = source && ownerAlive ? inherited(source, 0, &ownKeys) : nullptr;
      if (i && defaults) {
        v = ownFirst(i, defaults);
      } else if (i) {
        v = i;
      } else if (defaults) {
        v = ownFirst(defaults, nullptr);
      }
    }
    if (secondary) v = ownFirst(secondary, std::move(v));
    if (!v) v = ownFirst(nullptr, nullptr);
    return resolve(hook(withViewKey(std::move(v))));
  }
};

constexpr int kMemoInputs = 11;

// One memo entry: the inputs the view was built from, held so their addresses stay unique.
struct MemoEntry {
  std::shared_ptr<const void> inputs[kMemoInputs];
  const void* keySets[3] = {nullptr, nullptr, nullptr};
  std::weak_ptr<NodeOwner> owner;
  const void* resolver = nullptr;
  PropertyReaderPtr view;
};

// A transaction's live node and the committed node share their id and are read in turn: each id
// keeps two views, and a miss replaces the one read less recently.
struct MemoSlots {
  MemoEntry slots[2];
  uint8_t recent = 0;
};

struct ThreadMemo {
  uint64_t generation = 0;
  std::unordered_map<NodeIdPtr, MemoSlots, entity::NodeIdHash, entity::NodeIdEqual> entries;
};

ThreadMemo* threadMemo(bool create) {
  thread_local std::unique_ptr<ThreadMemo> memo;
  if (!memo && create) memo = std::make_unique<ThreadMemo>();
  return memo.get();
}

bool sameOwner(const std::weak_ptr<NodeOwner>& a, const std::weak_ptr<NodeOwner>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

PropertyReaderPtr build_property_view(const BaseNodeMixin& node) {
  return ViewInputs(node).build();
}

PropertyReaderPtr build_stored_view(const BaseNodeMixin& node) {
  ViewInputs in(node);
  if (in.nestedCopy()) return in.committedView(false);
  if (node.inheritFrom() && in.reader) return in.committedView(false);
  return node.committedProperty();
}

PropertyReaderPtr nested_source_view(const BaseNodeMixin& node) {
  ViewInputs in(node);
  return in.nestedCopy() ? in.resolve(in.nestedSource()) : nullptr;
}

PropertyReaderPtr cached_property_view(const BaseNodeMixin& node) {
  ThreadMemo& memo = *threadMemo(true);
  const uint64_t generation = gViewGeneration.load(std::memory_order_acquire);
  if (memo.generation != generation) {
    memo.entries.clear();
    memo.generation = generation;
  }
  if (memo.entries.size() >= PropertyViewCache::kMaxEntries) memo.entries.clear();

  const std::shared_ptr<const void> inputs[kMemoInputs] = {
      node.prototype(),
      node.committedProperty(),
      node.inheritFrom(),
      node.positionInheritFrom(),
      node.secondaryReader(),
      node.reader(),
      node.builtinDefaults(),
      node.scaleFactorPtr(),
      node.secondScaleFactorPtr(),
      node.viewKey(),
      node.auxiliary(),
  };
  const void* keySets[3] = {&node.ownKeys(), &node.positionKeys(), &node.linkKeys()};
  const NodeIdPtr& id = node.nodeId();
  auto found = memo.entries.find(id);
  if (found != memo.entries.end()) {
    MemoSlots& slots = found->second;
    for (uint8_t s = 0; s < 2; ++s) {
      const MemoEntry& entry = slots.slots[s];
      if (!entry.view) continue;
      bool same = entry.resolver == node.readContextAddress() && sameOwner(entry.owner, node.ownerRef());
      for (int i = 0; same && i < kMemoInputs; ++i) same = entry.inputs[i].get() == inputs[i].get();
      for (int i = 0; same && i < 3; ++i) same = entry.keySets[i] == keySets[i];
      if (!same) continue;
      slots.recent = s;
      return entry.view;
    }
  }
  // Building may read other nodes' views through this memo: look the entry up again afterwards.
  PropertyReaderPtr view = build_property_view(node);
  MemoSlots& slots = memo.entries[id];
  const uint8_t victim = !slots.slots[0].view ? 0 : !slots.slots[1].view ? 1 : uint8_t(1 - slots.recent);
  slots.recent = victim;
  MemoEntry& entry = slots.slots[victim];
  for (int i = 0; i < kMemoInputs; ++i) entry.inputs[i] = inputs[i];
  for (int i = 0; i < 3; ++i) entry.keySets[i] = keySets[i];
  entry.owner = node.ownerRef();
  entry.resolver = node.readContextAddress();
  entry.view = view;
  return view;
}

void PropertyViewCache::invalidate(const NodeIdPtr& id) {
  if (ThreadMemo* memo = threadMemo(false)) memo->entries.erase(id);
  gViewGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void PropertyViewCache::invalidateAll() {
  if (ThreadMemo* memo = threadMemo(false)) memo->entries.clear();
  gViewGeneration.fetch_add(1, std::memory_order_acq_rel);
}

size_t PropertyViewCache::threadEntryCount() {
  ThreadMemo* memo = threadMemo(false);
  return memo ? memo->entries.size() : 0;
}

}  // namespace dataproc
