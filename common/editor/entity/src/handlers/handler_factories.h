#pragma once

#include <any>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "entity/src/handlers/value_hashes.h"
#include "entity/src/pools/entity_pools.h"

// The functions that move a node field's value between the std::any the editor handles and the
// 32-bit value a node stores. Each factory's function holds copies of its parameters: a pool's
// shared pointer keeps the pool alive; the array pool and the registry are held by address.
namespace entity {

namespace detail {

// The value a std::any holds as a shared pointer to T, const or not; null otherwise.
template <class T>
const T* sharedTarget(const std::any& value) {
  if (const auto* c = std::any_cast<std::shared_ptr<const T>>(&value)) return c->get();
  if (const auto* m = std::any_cast<std::shared_ptr<T>>(&value)) return m->get();
  return nullptr;
}

// A shared pointer to a stored value that keeps its pool alive.
template <class T>
std::shared_ptr<T> storedShared(const std::shared_ptr<EntityPool<T>>& pool, const T* value) {
  return std::shared_ptr<T>(pool, const_cast<T*>(value));
}

template <class T>
uint32_t toBits(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? 1u : 0u;
  } else if constexpr (std::is_same_v<T, float>) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return u;
  } else {
    return uint32_t(value);
  }
}

template <class T>
T fromBits(uint32_t bits) {
  if constexpr (std::is_same_v<T, bool>) {
    return (bits & 0xFFu) != 0;  // a bool is the word's lowest byte
  } else if constexpr (std::is_same_v<T, float>) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  } else {
    return T(bits);
  }
}

// Values with equal hash A and hash B are one shared value.
template <class T>
ObjectKey objectKey(const T& value) {
  return ObjectKey{hashA(value), hashB(value)};
}

// The one shared instance registered for a value equal to *value.
template <class T>
std::shared_ptr<T> sharedInstance(EntityPool<T>& pool, const std::shared_ptr<T>& value) {
  ObjectKey key = objectKey(*value);
  if (auto found = pool.findShared(key)) return found;
  pool.addShared(key, value);
  return value;
}

}  // namespace detail

template <class T>
InternHandler makeInternHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::any& value) -> uint32_t {
    if (const auto* m = std::any_cast<std::shared_ptr<T>>(&value)) return *m ? pool->intern(**m) : kNoId;
    if (const auto* c = std::any_cast<std::shared_ptr<const T>>(&value))
      return *c ? pool->intern(**c) : kNoId;
    if (const T* v = std::any_cast<T>(&value)) return pool->intern(*v);
    return kNoId;
  };
}

template <class T>
ResolveHandler makeResolveHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](uint32_t id) -> std::any {
    const T* v = pool->get(id);
    if (!v) return {};
    return std::shared_ptr<const T>(detail::storedShared(pool, v));
  };
}

template <class T>
InternArrayHandler makeInternArrayHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::any& value) -> std::vector<uint32_t> {
    std::vector<uint32_t> ids;
    // Null elements are passed over, as when a list is converted to its array id.
    auto run = [&](const auto& elements) {
      ids.reserve(elements.size());
      for (const auto& e : elements)
        if (e) ids.push_back(pool->intern(*e));
    };
    if (const auto* m = std::any_cast<std::vector<std::shared_ptr<T>>>(&value))
      run(*m);
    else if (const auto* c = std::any_cast<std::vector<std::shared_ptr<const T>>>(&value))
      run(*c);
    return ids;
  };
}

template <class T>
ResolveArrayHandler makeResolveArrayHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::vector<uint32_t>& ids) -> std::any {
    std::vector<std::shared_ptr<const T>> out;
    out.reserve(ids.size());
    for (uint32_t id : ids)
      if (const T* v = pool->get(id)) out.push_back(detail::storedShared(pool, v));
    return out;
  };
}

template <class T>
ObjectHandler makeObjectHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::any& value) -> std::any {
    std::shared_ptr<T> held;
    if (const auto* m = std::any_cast<std::shared_ptr<T>>(&value))
      held = *m;
    else if (const auto* c = std::any_cast<std::shared_ptr<const T>>(&value))
      held = std::const_pointer_cast<T>(*c);
    if (!held) return value;
    return detail::sharedInstance(*pool, held);
  };
}

template <class T>
ObjectHandler makeArrayHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::any& value) -> std::any {
    // Null elements keep their place.
    auto run = [&](const auto& elements) -> std::any {
      std::vector<std::shared_ptr<T>> out;
      out.reserve(elements.size());
      for (const auto& e : elements) {
        std::shared_ptr<T> element = std::const_pointer_cast<T>(e);
        out.push_back(element ? detail::sharedInstance(*pool, element) : element);
      }
      return out;
    };
    if (const auto* m = std::any_cast<std::vector<std::shared_ptr<T>>>(&value)) return run(*m);
    if (const auto* c = std::any_cast<std::vector<std::shared_ptr<const T>>>(&value)) return run(*c);
    return value;
  };
}

template <class T>
ConvertHandler makeObjectConvertHandler(const std::shared_ptr<EntityPool<T>>& pool,
                                        const EntityPools* registry) {
  return [pool, registry](const std::any& value) -> uint32_t {
    const T* v = detail::sharedTarget<T>(value);
    return v ? detail::internObject(*pool, registry, *v) : kNoId;
  };
}

template <class T>
RestoreHandler makeObjectRestoreHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return makeResolveHandler(pool);
}

template <class T>
ConvertHandler makeArrayConvertHandler(const std::shared_ptr<EntityPool<T>>& pool, ArrayPool& arrays,
                                       const EntityPools* registry) {
  ArrayPool* ap = &arrays;
  return [pool, ap, registry](const std::any& value) -> uint32_t {
    auto run = [&](const auto& elements) -> uint32_t {
      std::vector<uint32_t> ids;
      ids.reserve(elements.size());
      for (const auto& e : elements)
        if (e) ids.push_back(detail::internObject(*pool, registry, *e));
      if (ids.empty()) return ap->emptyArrayId();
      return ap->intern(ids.data(), uint32_t(ids.size()));
    };
    if (const auto* m = std::any_cast<std::vector<std::shared_ptr<T>>>(&value)) return run(*m);
    if (const auto* c = std::any_cast<std::vector<std::shared_ptr<const T>>>(&value)) return run(*c);
    return kNoId;
  };
}

template <class T>
RestoreHandler makeArrayRestoreHandler(const std::shared_ptr<EntityPool<T>>& pool, const ArrayPool& arrays) {
  const ArrayPool* ap = &arrays;
  return [pool, ap](uint32_t id) -> std::any {
    if (id == kNoId) return {};
    std::vector<std::shared_ptr<T>> out;
    if (const ArrayPool::Entry* e = ap->entry(id)) {
      out.reserve(e->count);
      for (uint32_t i = 0; i < e->count; ++i)
        if (const T* v = pool->get(e->words[i])) out.push_back(detail::storedShared(pool, v));
    }
    return out;
  };
}

template <class T>
ConvertHandler makeSimpleConvertHandler() {
  return [](const std::any& value) -> uint32_t {
    const T* v = std::any_cast<T>(&value);
    return v ? detail::toBits(*v) : kNoId;
  };
}

template <class T>
RestoreHandler makeSimpleRestoreHandler() {
  return [](uint32_t bits) -> std::any { return detail::fromBits<T>(bits); };
}

template <class T>
ConvertHandler makeBasicArrayConvertHandler(ArrayPool& arrays) {
  ArrayPool* ap = &arrays;
  return [ap](const std::any& value) -> uint32_t {
    const auto* v = std::any_cast<std::vector<T>>(&value);
    if (!v) return kNoId;
    if (v->empty()) return ap->emptyArrayId();
    std::vector<uint32_t> bits;
    bits.reserve(v->size());
    for (const T& e : *v) bits.push_back(detail::toBits(e));
    return ap->intern(bits.data(), uint32_t(bits.size()));
  };
}

// An id the pool does not hold restores to no value; the empty-array id always to an empty list.
template <class T>
RestoreHandler makeBasicArrayRestoreHandler(const ArrayPool& arrays) {
  const ArrayPool* ap = &arrays;
  return [ap](uint32_t id) -> std::any {
    const ArrayPool::Entry* e = id == kNoId ? nullptr : ap->entry(id);
    if (!e) return {};
    std::vector<T> out;
    out.reserve(e->count);
    for (uint32_t i = 0; i < e->count; ++i) out.push_back(detail::fromBits<T>(e->words[i]));
    return out;
  };
}

template <class T>
ConvertHandler makeLargeScalarConvertHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](const std::any& value) -> uint32_t {
    const T* v = std::any_cast<T>(&value);
    return v ? pool->intern(*v) : kNoId;
  };
}

template <class T>
RestoreHandler makeLargeScalarRestoreHandler(const std::shared_ptr<EntityPool<T>>& pool) {
  return [pool](uint32_t id) -> std::any {
    const T* v = pool->get(id);
    if (!v) return {};
    return *v;
  };
}

ConvertHandler makeStringConvertHandler(const std::shared_ptr<EntityPool<std::string>>& pool);
RestoreHandler makeStringRestoreHandler(const std::shared_ptr<EntityPool<std::string>>& pool);
ConvertHandler makeNodeChangeArrayConvertHandler(ArrayPool& arrays, const EntityPools* registry);
RestoreHandler makePropertyMapArrayRestoreHandler(const EntityPools* registry, ArrayPool& arrays);

}  // namespace entity
