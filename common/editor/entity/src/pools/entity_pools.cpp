#include "entity/src/pools/entity_pools.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "entity/src/handlers/handler_factories.h"

namespace entity {

namespace {

// "::Schema::Name" -> "Name"
constexpr std::string_view schemaName(std::string_view spelled) {
  constexpr std::string_view kPrefix = "::Schema::";
  return spelled.substr(0, kPrefix.size()) == kPrefix ? spelled.substr(kPrefix.size()) : spelled;
}

template <class T>
InternFunction makeTypeInternFn(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const EntityPools* registry, const void* value) -> uint32_t {
    return detail::internObject(*pool, registry, *static_cast<const T*>(value));
  };
}

// Types whose single values get one shared instance per distinct value (object handlers).
template <class T>
constexpr bool kSharedObjectType =
    std::is_same_v<T, Schema::GUID> || std::is_same_v<T, Schema::Vector> ||
    std::is_same_v<T, Schema::Matrix> || std::is_same_v<T, Schema::StyleId> ||
    std::is_same_v<T, Schema::ArcData> || std::is_same_v<T, Schema::FontName> ||
    std::is_same_v<T, Schema::Number> || std::is_same_v<T, Schema::Color> ||
    std::is_same_v<T, Schema::VariableData> || std::is_same_v<T, Schema::VariableDataMap> ||
    std::is_same_v<T, Schema::VariableSetID>;
// Types whose lists get shared elements (array handlers).
template <class T>
constexpr bool kSharedArrayType = std::is_same_v<T, Schema::Paint> || std::is_same_v<T, Schema::Effect> ||
                                  std::is_same_v<T, Schema::GUID> || std::is_same_v<T, Schema::FontVariation>;

// The typed intern of a decoded value of T, as the field's convert handler interns it.
template <class T>
uint32_t internDecoded(const void* registry, const void* pool, const void* value) {
  auto* typedPool = const_cast<EntityPool<T>*>(static_cast<const EntityPool<T>*>(pool));
  if constexpr (std::is_same_v<T, std::string>) {
    return typedPool->intern(*static_cast<const std::string*>(value));
  } else {
    return detail::internObject(*typedPool, static_cast<const EntityPools*>(registry),
                                *static_cast<const T*>(value));
  }
}

// The typed intern of a decoded list of T, as the field's convert handler interns it: the
// elements' ids as one array of the array pool.
template <class T>
uint32_t internDecodedArray(const void* registry, const void* pool, const void* value) {
  const auto* pools = static_cast<const EntityPools*>(registry);
  auto* typedPool = const_cast<EntityPool<T>*>(static_cast<const EntityPool<T>*>(pool));
  const auto& elements = *static_cast<const std::vector<std::shared_ptr<T>>*>(value);
  uint32_t local[16];
  std::vector<uint32_t> more;
  uint32_t* ids = local;
  if (elements.size() > std::size(local)) {
    more.resize(elements.size());
    ids = more.data();
  }
  uint32_t count = 0;
  for (const auto& e : elements)
    if (e) ids[count++] = detail::internObject(*typedPool, pools, *e);
  ArrayPool& arrays = pools->arrayPool();
  return count == 0 ? arrays.emptyArrayId() : arrays.intern(ids, count);
}

template <class Map, class Fn>
void insertFirst(Map& map, uint32_t field, Fn&& fn) {
  map.emplace(field, std::forward<Fn>(fn));
}

}  // namespace

EntityPools::EntityPools() {
  _arrayPool.addEmptyArray();
  init();
}

EntityPools::~EntityPools() = default;

template <class T>
std::shared_ptr<EntityPool<T>> EntityPools::makePool() {
  auto pool = std::make_shared<EntityPool<T>>();
  _allPools.push_back(pool);
  return pool;
}

void EntityPools::init() {
  _propertyMapPool = makePool<PropertyMapEntries>();
  auto strings = makePool<std::string>();
  registerTypes();
  // The string pool stands under every string field; field 5 first, so that the intern function
  // of "string" finds it there.
  _poolsByField.emplace(5, strings);
  registerFields();
  auto stringPool = typedPoolForField<std::string>(5);
  if (stringPool) {
    _internFns.emplace("string", [stringPool](const EntityPools*, const void* value) -> uint32_t {
      const auto* s = static_cast<const std::string*>(value);
      if (!s || s->empty()) return kNoId;
      return stringPool->intern(*s);
    });
  }
  _convertByField.assign(Schema::kNodeFieldCount + 1, nullptr);
  _restoreByField.assign(Schema::kNodeFieldCount + 1, nullptr);
  for (auto& [field, fn] : _convertHandlers)
    if (field <= Schema::kNodeFieldCount) _convertByField[field] = &fn;
  for (auto& [field, fn] : _restoreHandlers)
    if (field <= Schema::kNodeFieldCount) _restoreByField[field] = &fn;
}

void EntityPools::registerTypes() {
  std::shared_ptr<EntityPool<int64_t>> signedPool = makePool<int64_t>();
  std::shared_ptr<EntityPool<uint64_t>> unsignedPool = makePool<uint64_t>();
  // Large-scalar pools enter _poolsByField with their fields.
  _poolsByType.reserve(256);
  _internFns.reserve(256);
#define TOVRA_POOLED_TYPE(Name)                                          \
  {                                                                      \
    auto pool = makePool<Schema::Name>();                                \
    _poolsByType.emplace(#Name, pool);                                   \
    _internFns.emplace(std::string_view(#Name), makeTypeInternFn(pool)); \
  }
#include "schema_gen/pool_lists.inc"
  // Kept until the fields take them.
  _poolsByType.emplace("\x01int64", signedPool);
  _poolsByType.emplace("\x01uint64", unsignedPool);
}

namespace {

template <FieldKind kKind, class T>
struct FieldRegistrar;

}  // namespace

void EntityPools::registerFields() {
  auto signedPool = std::static_pointer_cast<EntityPool<int64_t>>(_poolsByType["\x01int64"]);
  auto unsignedPool = std::static_pointer_cast<EntityPool<uint64_t>>(_poolsByType["\x01uint64"]);
  _poolsByType.erase("\x01int64");
  _poolsByType.erase("\x01uint64");
  auto strings = typedPoolForField<std::string>(5);

  _decodedInterns.assign(Schema::kNodeFieldCount + 1, Schema::DecodedIntern{});
  auto addDecoded = [&](uint32_t field, auto fn, const void* pool) {
    if (field <= Schema::kNodeFieldCount && !_decodedInterns[field].fn)
      _decodedInterns[field] = Schema::DecodedIntern{fn, this, pool};
  };
  auto add = [&](uint32_t field, FieldKind kind, auto tag, std::string_view spelled) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, float> || std::is_same_v<T, int32_t> ||
                  std::is_same_v<T, uint32_t> || std::is_enum_v<T>) {
      if (kind == FieldKind::BasicArray) {
        insertFirst(_convertHandlers, field, makeBasicArrayConvertHandler<T>(_arrayPool));
        insertFirst(_restoreHandlers, field, makeBasicArrayRestoreHandler<T>(_arrayPool));
      } else {
        insertFirst(_convertHandlers, field, makeSimpleConvertHandler<T>());
        insertFirst(_restoreHandlers, field, makeSimpleRestoreHandler<T>());
      }
    } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
      std::shared_ptr<EntityPool<T>> pool;
      if constexpr (std::is_same_v<T, int64_t>)
        pool = signedPool;
      else
        pool = unsignedPool;
      _poolsByField.emplace(field, pool);
      insertFirst(_convertHandlers, field, makeLargeScalarConvertHandler<T>(pool));
      insertFirst(_restoreHandlers, field, makeLargeScalarRestoreHandler<T>(pool));
    } else if constexpr (std::is_same_v<T, std::string>) {
      _poolsByField.emplace(field, strings);
      insertFirst(_internHandlers, field, makeInternHandler<std::string>(strings));
      insertFirst(_resolveHandlers, field, makeResolveHandler<std::string>(strings));
      insertFirst(_convertHandlers, field, makeStringConvertHandler(strings));
      addDecoded(field, &internDecoded<std::string>, strings.get());
      insertFirst(_restoreHandlers, field, makeStringRestoreHandler(strings));
    } else {
      auto pool = typedPoolForType<T>(schemaName(spelled));
      if (!pool) return;
      _poolsByField.emplace(field, pool);
      insertFirst(_internHandlers, field, makeInternHandler<T>(pool));
      insertFirst(_resolveHandlers, field, makeResolveHandler<T>(pool));
      if (kind == FieldKind::Object) {
        insertFirst(_convertHandlers, field, makeObjectConvertHandler<T>(pool, this));
        addDecoded(field, &internDecoded<T>, pool.get());
        insertFirst(_restoreHandlers, field, makeObjectRestoreHandler<T>(pool));
        if constexpr (kSharedObjectType<T>) insertFirst(_objectHandlers, field, makeObjectHandler<T>(pool));
      } else {
        insertFirst(_internArrayHandlers, field, makeInternArrayHandler<T>(pool));
        insertFirst(_resolveArrayHandlers, field, makeResolveArrayHandler<T>(pool));
        if constexpr (std::is_same_v<T, Schema::NodeChange>) {
          insertFirst(_convertHandlers, field, makeNodeChangeArrayConvertHandler(_arrayPool, this));
          insertFirst(_restoreHandlers, field, makePropertyMapArrayRestoreHandler(this, _arrayPool));
        } else {
          insertFirst(_convertHandlers, field, makeArrayConvertHandler<T>(pool, _arrayPool, this));
          addDecoded(field, &internDecodedArray<T>, pool.get());
          insertFirst(_restoreHandlers, field, makeArrayRestoreHandler<T>(pool, _arrayPool));
          if constexpr (kSharedArrayType<T>) insertFirst(_objectHandlers, field, makeArrayHandler<T>(pool));
        }
      }
    }
  };
  struct Kinds {
    uint32_t field;
    FieldKind kind;
  };
  static constexpr Kinds kKinds[] = {
#define TOVRA_NODE_FIELD(number, Kind, ValueType) {number, FieldKind::Kind},
#include "schema_gen/pool_lists.inc"
  };
#define TOVRA_NODE_FIELD(number, Kind, ValueType) \
  add(number, FieldKind::Kind, std::type_identity<ValueType>{}, #ValueType);
#include "schema_gen/pool_lists.inc"
  for (const Kinds& k : kKinds) _fieldKinds[k.field] = k.kind;
}

std::shared_ptr<EntityPoolBase> EntityPools::poolForField(uint32_t fieldNumber) const {
  auto it = _poolsByField.find(fieldNumber);
  return it == _poolsByField.end() ? nullptr : it->second;
}

std::shared_ptr<EntityPoolBase> EntityPools::poolForType(std::string_view typeName) const {
  auto it = _poolsByType.find(std::string(typeName));
  return it == _poolsByType.end() ? nullptr : it->second;
}

uint32_t EntityPools::internByName(std::string_view typeName, const void* value) const {
  auto it = _internFns.find(typeName);
  if (it == _internFns.end()) return kNoId;
  return it->second(this, value);
}

Schema::InternFn EntityPools::_makeInternFn() const {
  return [this](std::string_view typeName, const void* value) { return internByName(typeName, value); };
}

uint32_t EntityPools::internAny(uint32_t fieldNumber, const std::any& value) {
  const ConvertHandler* fn = fieldNumber < _convertByField.size() ? _convertByField[fieldNumber] : nullptr;
  if (!fn) {
    auto it = _convertHandlers.find(fieldNumber);
    if (it == _convertHandlers.end()) return kNoId;
    fn = &it->second;
  }
  if (!_timingEnabled) return (*fn)(value);
  auto start = std::chrono::steady_clock::now();
  uint32_t id = (*fn)(value);
  int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard<std::mutex> lock(_convertTimingsMutex);
  auto& t = _convertTimings[fieldNumber];
  t.first += ns;
  t.second += 1;
  return id;
}

std::any EntityPools::resolveAny(uint32_t fieldNumber, uint32_t id) const {
  std::any out;
  restore(fieldNumber, id, out);
  return out;
}

bool EntityPools::restore(uint32_t field, uint32_t id, std::any& out) const {
  const RestoreHandler* fn = field < _restoreByField.size() ? _restoreByField[field] : nullptr;
  if (!fn) {
    auto it = _restoreHandlers.find(field);
    if (it == _restoreHandlers.end()) return false;
    fn = &it->second;
  }
  out = (*fn)(id);
  return true;
}

uint32_t EntityPools::findNodeChangeId(const std::string& encoding) const {
  std::lock_guard<std::mutex> lock(_nodeChangeIdsMutex);
  auto it = _nodeChangeIds.find(encoding);
  return it == _nodeChangeIds.end() ? kNoId : it->second;
}

void EntityPools::rememberNodeChangeId(const std::string& encoding, uint32_t id) {
  std::lock_guard<std::mutex> lock(_nodeChangeIdsMutex);
  _nodeChangeIds.emplace(encoding, id);
}

std::unordered_map<uint32_t, std::pair<int64_t, int64_t>> EntityPools::convertTimings() const {
  std::lock_guard<std::mutex> lock(_convertTimingsMutex);
  return _convertTimings;
}

uint64_t EntityPools::memoryUsage() const {
  uint64_t total = 0;
  for (const auto& pool : _allPools) total += pool->memoryUsage();
  return total + _arrayPool.wordCount() * 4 + uint64_t(_arrayPool.size()) * sizeof(ArrayPool::Entry);
}

// --- The process-wide registry -------------------------------------------------------------

namespace {

struct PublishedPools {
  std::shared_ptr<EntityPools> pools;
  ~PublishedPools() {
    // The node codec's hook must not outlive the registry it points at.
    Schema::setNodeValuePools(nullptr);
  }
};

PublishedPools& published() {
  static PublishedPools instance;
  return instance;
}

}  // namespace

std::shared_ptr<EntityPools> globalEntityPools() {
  return std::atomic_load(&published().pools);
}

uint32_t globalEntityPoolsGeneration() {
  return Schema::nodeValuePoolsGeneration();
}

std::shared_ptr<EntityPools> obtainGlobalEntityPools() {
  auto& slot = published().pools;
  std::shared_ptr<EntityPools> current = std::atomic_load(&slot);
  if (current) return current;
  auto fresh = std::make_shared<EntityPools>();
  if (std::atomic_compare_exchange_strong(&slot, &current, fresh)) {
    Schema::setNodeValuePools(fresh.get());
    return fresh;
  }
  return current;  // another thread published first; ours is dropped unseen
}

void publishEntityPools(std::shared_ptr<EntityPools> pools) {
  Schema::setNodeValuePools(pools.get());
  std::shared_ptr<EntityPools> old = std::atomic_exchange(&published().pools, std::move(pools));
  old.reset();
}

}  // namespace entity
