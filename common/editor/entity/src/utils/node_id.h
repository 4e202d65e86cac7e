#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "schema_gen/schema.h"

namespace entity {

// One interned (GUID, parent) pair. Made only by the registry, never changed, kept until exit.
struct NodeIdRecord {
  Schema::GUID guid;
  const NodeIdRecord* parent;
  uint64_t hash;                   // chained hash of the GUID and the parent chain
  const NodeIdRecord* unparented;  // the record of the same GUID without parent
  const NodeIdRecord* root;        // the outermost record of the chain
};

// The reserved null GUID: both numbers all ones.
inline constexpr uint32_t kNullGuidPart = 0xFFFFFFFFu;
inline bool isNullGuid(const Schema::GUID& g) {
  return g.sessionNumber() == kNullGuidPart && g.localNumber() == kNullGuidPart;
}
inline Schema::GUID makeGuid(uint32_t sessionNumber, uint32_t localNumber) {
  Schema::GUID g;
  g.set_sessionNumber(sessionNumber);
  g.set_localNumber(localNumber);
  return g;
}
inline bool sameGuid(const Schema::GUID& a, const Schema::GUID& b) {
  return a.sessionNumber() == b.sessionNumber() && a.localNumber() == b.localNumber();
}

// The identifier of a node: a handle on its interned record. Two identifiers are equal exactly
// when they hold the same record. Handed around as std::shared_ptr<const NodeId>; an empty
// pointer means no identifier.
class NodeId {
 public:
  explicit NodeId(const NodeIdRecord* record) : record_(record) {}
  const NodeIdRecord* record() const { return record_; }
  const Schema::GUID& guid() const { return record_->guid; }
  const NodeIdRecord* parent() const { return record_->parent; }
  bool operator==(const NodeId& o) const { return record_ == o.record_; }

 private:
  const NodeIdRecord* record_;
};
using NodeIdPtr = std::shared_ptr<const NodeId>;

inline NodeIdPtr makeNodeIdHandle(const NodeIdRecord* record) {
  return record ? std::make_shared<const NodeId>(record) : nullptr;
}

// Hash and equality of shared identifiers by record address; the empty handle hashes to 0.
struct NodeIdHash {
  size_t operator()(const NodeIdPtr& id) const {
    if (!id) return 0;
    uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(id->record())) * 0x9E3779B97F4A7C15ull;
    return size_t(x ^ (x >> 32));
  }
};
struct NodeIdEqual {
  bool operator()(const NodeIdPtr& a, const NodeIdPtr& b) const {
    if (!a || !b) return !a && !b;
    return a->record() == b->record();
  }
};
// Flat open-addressing tables keyed by identifiers. Inserting may move the stored elements:
// references and iterators into a table do not survive an insertion.
template <class V>
using NodeIdMap = absl::flat_hash_map<NodeIdPtr, V, NodeIdHash, NodeIdEqual>;
using NodeIdSet = absl::flat_hash_set<NodeIdPtr, NodeIdHash, NodeIdEqual>;

// The chained hash of a GUID under a parent record (0 for none).
uint64_t chainedGuidHash(const Schema::GUID& guid, const NodeIdRecord* parent);

// The process-wide registry of identifier records: one record per distinct (GUID, parent).
// Every intern holds the registry's mutex from the first lookup to the last insertion.
class NodeIdRegistry {
 public:
  static NodeIdRegistry& instance();

  const NodeIdRecord* intern(const Schema::GUID& guid, const NodeIdRecord* parent);
  // Interns a chain under one lock: walks `guids` from the last to the first, each under the
  // record of the step before (the first under `parent`); returns the first GUID's record, or
  // `parent` for an empty list.
  const NodeIdRecord* internPath(const Schema::GUID* guids, size_t count, const NodeIdRecord* parent);
  const NodeIdRecord* internPath(const std::vector<Schema::GUID>& guids, const NodeIdRecord* parent) {
    return internPath(guids.data(), guids.size(), parent);
  }
  // The record of the same chain without its outermost level; null for a null record or one
  // without parent. Answers are remembered per record.
  const NodeIdRecord* withoutRoot(const NodeIdRecord* record);

  // The interning step itself, for a caller that holds mutex() already. Never answers null.
  const NodeIdRecord* internUnlocked(const Schema::GUID& guid, const NodeIdRecord* parent);
  std::mutex& mutex() { return mutex_; }

  NodeIdRegistry(const NodeIdRegistry&) = delete;
  NodeIdRegistry& operator=(const NodeIdRegistry&) = delete;
  ~NodeIdRegistry();

 private:
  NodeIdRegistry() = default;

  struct Slot {
    uint32_t session;
    uint32_t local;
    const NodeIdRecord* parent;
    uint64_t hash;
    NodeIdRecord* record;
  };
  struct SlotHash {
    using is_transparent = void;
    size_t operator()(const Slot& s) const {
      uint64_t x = s.hash * 0x9E3779B97F4A7C15ull;
      return size_t(x ^ (x >> 32));
    }
  };
  struct SlotEq {
    using is_transparent = void;
    bool operator()(const Slot& a, const Slot& b) const {
      return a.session == b.session && a.local == b.local && a.parent == b.parent;
    }
  };

  std::mutex mutex_;
  absl::flat_hash_set<Slot, SlotHash, SlotEq> slots_;
  absl::flat_hash_map<const NodeIdRecord*, const NodeIdRecord*> withoutRoot_;
};

// The identifier interned for a list of GUIDs, innermost first; empty for an empty list or when
// any element is null.
NodeIdPtr node_id_from_guid_path(const std::vector<std::shared_ptr<Schema::GUID>>& guids);
// The GUIDs of the identifier's parent chain, innermost first (empty without parent).
std::vector<Schema::GUID> guidPathOfParents(const NodeIdPtr& id);

}  // namespace entity
