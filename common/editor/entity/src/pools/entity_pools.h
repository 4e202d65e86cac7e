#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entity/src/pools/array_pool.h"
#include "entity/src/pools/entity_pool.h"
#include "schema/src/intern.h"
#include "schema/src/node_change.h"
#include "schema/src/node_value_pools.h"
#include "schema_gen/schema.h"

namespace entity {

// How a node field's 32-bit value is stored, by the field's type in the node change schema.
enum class FieldKind : uint8_t {
  Bool = 0,
  Float = 1,
  Int = 2,
  UInt = 3,
  Enum = 4,
  Object = 5,
  String = 6,
  ObjectArray = 7,
  BasicArray = 8,
  LargeScalar = 9,
  NodeChangeArray = 10,
};
using FieldValueKind = FieldKind;

class EntityPools;

using InternFunction = std::function<uint32_t(const EntityPools*, const void*)>;
using ObjectHandler = std::function<std::any(const std::any&)>;
using InternHandler = std::function<uint32_t(const std::any&)>;
using ResolveHandler = std::function<std::any(uint32_t)>;
using InternArrayHandler = std::function<std::vector<uint32_t>(const std::any&)>;
using ResolveArrayHandler = std::function<std::any(const std::vector<uint32_t>&)>;
using ConvertHandler = InternHandler;
using RestoreHandler = ResolveHandler;

struct NameHash {
  size_t operator()(std::string_view name) const { return size_t(Schema::pool::fnvText(name)); }
};

// The registry of every value pool: pools by node field number and by schema type name, the
// intern functions by type name, the handler tables by field number, the pool of id arrays and
// the pool of property maps. Everything but the node-change id cache, the timings and the pools'
// contents is fixed when the constructor returns.
class EntityPools final : public Schema::NodeValuePools, public Schema::DecodedInterns {
 public:
  EntityPools();
  ~EntityPools() override;
  EntityPools(const EntityPools&) = delete;
  EntityPools& operator=(const EntityPools&) = delete;

  // Fills the pools and tables; run once, by the constructor.
  void init();

  std::shared_ptr<EntityPoolBase> poolForField(uint32_t fieldNumber) const;
  std::shared_ptr<EntityPoolBase> poolForType(std::string_view typeName) const;
  template <class T>
  std::shared_ptr<EntityPool<T>> typedPoolForField(uint32_t fieldNumber) const {
    return std::static_pointer_cast<EntityPool<T>>(poolForField(fieldNumber));
  }
  template <class T>
  std::shared_ptr<EntityPool<T>> typedPoolForType(std::string_view typeName) const {
    return std::static_pointer_cast<EntityPool<T>>(poolForType(typeName));
  }

  // The typed interns: the id of `value` in the pool of `fieldNumber`, its pooled fields
  // interned first where its type has them; 0xFFFFFFFF for a null value or a field without pool.
  template <class T>
  uint32_t internField(const uint32_t& fieldNumber, const std::shared_ptr<T>& value) const;
  template <class T>
  uint32_t intern(const uint32_t& fieldNumber, const std::shared_ptr<T>& value) const {
    return internField(fieldNumber, value);
  }
  // As intern(), for values whose nested strings and messages go into their own pools first; their
  // ids stay in the value's data block.
  template <class T>
  uint32_t internConverted(const uint32_t& fieldNumber, const std::shared_ptr<T>& value) const {
    return internField(fieldNumber, value);
  }
  // The ids of a list's elements in the pool of `fieldNumber`, in list order (empty elements
  // left out); no ids when the field has no pool.
  template <class T>
  std::vector<uint32_t> internElements(const uint32_t& fieldNumber,
                                       const std::vector<std::shared_ptr<T>>& list) const;
  // The id of the list of element ids in the array pool; the empty array's id when no element
  // gave an id. Never 0xFFFFFFFF.
  template <class T>
  uint32_t internIdArray(const uint32_t& fieldNumber, const std::vector<std::shared_ptr<T>>& list) const {
    std::vector<uint32_t> ids = internElements(fieldNumber, list);
    return ids.empty() ? _arrayPool.emptyArrayId() : _arrayPool.intern(ids.data(), uint32_t(ids.size()));
  }
  uint32_t internGuid(const uint32_t& fieldNumber, const std::shared_ptr<Schema::GUID>& value) const {
    return internField(fieldNumber, value);
  }
  uint32_t internParentIndex(const uint32_t& fieldNumber,
                             const std::shared_ptr<Schema::ParentIndex>& value) const {
    return internField(fieldNumber, value);
  }

  // The callable that interns any pooled value by its type name.
  Schema::InternFn _makeInternFn() const;
  // Interns by type name without building a callable; 0xFFFFFFFF for a name without function.
  uint32_t internByName(std::string_view typeName, const void* value) const;

  // A field's value to its 32-bit form and back, through the field's convert and restore handlers.
  uint32_t internAny(uint32_t fieldNumber, const std::any& value);
  std::any resolveAny(uint32_t fieldNumber, uint32_t id) const;

  // Schema::NodeValuePools.
  bool restore(uint32_t field, uint32_t id, std::any& out) const override;
  uint32_t convert(uint32_t field, const std::any& value) override { return internAny(field, value); }
  // Schema::DecodedInterns: the typed interns of string and object fields; none while convert
  // timings are taken, so that every value passes the timed convert handlers.
  const Schema::DecodedIntern* decodedInterns() const override {
    return _timingEnabled ? nullptr : _decodedInterns.data();
  }

  // The node-change id cache, keyed by the node change's encoding.
  uint32_t findNodeChangeId(const std::string& encoding) const;
  void rememberNodeChangeId(const std::string& encoding, uint32_t id);

  void setTimingEnabled(bool on) { _timingEnabled = on; }
  std::unordered_map<uint32_t, std::pair<int64_t, int64_t>> convertTimings() const;

  // Memory of every pool, the array pool's ids included.
  uint64_t memoryUsage() const;

  // Read-only views of the tables.
  const std::map<uint32_t, std::shared_ptr<EntityPoolBase>>& poolsByField() const { return _poolsByField; }
  const std::unordered_map<std::string, std::shared_ptr<EntityPoolBase>>& poolsByName() const {
    return _poolsByType;
  }
  const std::unordered_map<std::string_view, InternFunction, NameHash>& internFns() const {
    return _internFns;
  }
  const std::unordered_map<uint32_t, ObjectHandler>& objectHandlers() const { return _objectHandlers; }
  const std::unordered_map<uint32_t, InternHandler>& internHandlers() const { return _internHandlers; }
  const std::unordered_map<uint32_t, ResolveHandler>& resolveHandlers() const { return _resolveHandlers; }
  const std::unordered_map<uint32_t, InternArrayHandler>& internArrayHandlers() const {
    return _internArrayHandlers;
  }
  const std::unordered_map<uint32_t, ResolveArrayHandler>& resolveArrayHandlers() const {
    return _resolveArrayHandlers;
  }
  const std::unordered_map<uint32_t, ConvertHandler>& convertHandlers() const { return _convertHandlers; }
  const std::unordered_map<uint32_t, RestoreHandler>& restoreHandlers() const { return _restoreHandlers; }
  const std::unordered_map<uint32_t, FieldKind>& fieldKinds() const { return _fieldKinds; }
  ArrayPool& arrayPool() const { return _arrayPool; }
  const std::shared_ptr<EntityPool<PropertyMapEntries>>& propertyMapPool() const { return _propertyMapPool; }
  // Every pool the registry made (property maps, strings, large scalars included).
  size_t poolCount() const { return _allPools.size(); }

 private:
  template <class T>
  std::shared_ptr<EntityPool<T>> makePool();
  void registerTypes();
  void registerFields();

  std::map<uint32_t, std::shared_ptr<EntityPoolBase>> _poolsByField;
  std::unordered_map<std::string, std::shared_ptr<EntityPoolBase>> _poolsByType;
  std::unordered_map<std::string_view, InternFunction, NameHash> _internFns;
  std::unordered_map<uint32_t, ObjectHandler> _objectHandlers;
  std::unordered_map<uint32_t, InternHandler> _internHandlers;
  std::unordered_map<uint32_t, ResolveHandler> _resolveHandlers;
  std::unordered_map<uint32_t, InternArrayHandler> _internArrayHandlers;
  std::unordered_map<uint32_t, ResolveArrayHandler> _resolveArrayHandlers;
  std::unordered_map<uint32_t, ConvertHandler> _convertHandlers;
  std::unordered_map<uint32_t, RestoreHandler> _restoreHandlers;
  mutable ArrayPool _arrayPool;
  std::shared_ptr<EntityPool<PropertyMapEntries>> _propertyMapPool;
  mutable std::mutex _nodeChangeIdsMutex;
  std::unordered_map<std::string, uint32_t> _nodeChangeIds;
  std::unordered_map<uint32_t, FieldKind> _fieldKinds;
  bool _timingEnabled = false;
  mutable std::mutex _convertTimingsMutex;
  std::unordered_map<uint32_t, std::pair<int64_t, int64_t>> _convertTimings;
  // Direct tables by field number for the codec's hot path (the maps above stay the reference).
  std::vector<const ConvertHandler*> _convertByField;
  std::vector<const RestoreHandler*> _restoreByField;
  std::vector<Schema::DecodedIntern> _decodedInterns;
  std::vector<std::shared_ptr<EntityPoolBase>> _allPools;
};

namespace detail {

// Interns a value into its pool, its nested pooled values first (bottom-up) where its type has
// them and a registry is given. A pool's own stored copy already holds its nested ids and is
// read by other threads, so it is never written.
template <class T>
uint32_t internObject(EntityPool<T>& pool, const EntityPools* registry, const T& value) {
  if constexpr (!std::is_same_v<T, std::string> && !std::is_same_v<T, Schema::NodeChange>) {
    if constexpr (T::kPoolVisitsFields) {
      if (registry && !pool.holds(&value)) const_cast<T&>(value).internFields(registry->_makeInternFn());
    }
  }
  return pool.intern(value);
}

}  // namespace detail

template <class T>
uint32_t EntityPools::internField(const uint32_t& fieldNumber, const std::shared_ptr<T>& value) const {
  if (!value) return kNoId;
  auto it = _poolsByField.find(fieldNumber);
  if (it == _poolsByField.end()) return kNoId;
  std::shared_ptr<EntityPool<T>> pool = std::static_pointer_cast<EntityPool<T>>(it->second);
  return detail::internObject(*pool, this, *value);
}

template <class T>
std::vector<uint32_t> EntityPools::internElements(const uint32_t& fieldNumber,
                                                  const std::vector<std::shared_ptr<T>>& list) const {
  std::vector<uint32_t> ids;
  auto it = _poolsByField.find(fieldNumber);
  if (it == _poolsByField.end()) return ids;
  std::shared_ptr<EntityPool<T>> pool = std::static_pointer_cast<EntityPool<T>>(it->second);
  ids.reserve(list.size());
  for (const auto& element : list)
    if (element) ids.push_back(detail::internObject(*pool, this, *element));
  return ids;
}

// The process-wide registry: empty until published. Readers copy the pointer before use.
std::shared_ptr<EntityPools> globalEntityPools();
// Raised each time a registry is published; pool ids are meaningful within one generation.
uint32_t globalEntityPoolsGeneration();
inline uint32_t poolsGeneration() {
  return globalEntityPoolsGeneration();
}
// The published registry, made and published first when there is none. Two threads that race
// here publish one registry between them.
std::shared_ptr<EntityPools> obtainGlobalEntityPools();
// Publishes `pools` (a fresh registry for tests and benchmarks, or null to withdraw it): the node
// codec's hook moves to it before the previous registry is released.
void publishEntityPools(std::shared_ptr<EntityPools> pools);

}  // namespace entity
