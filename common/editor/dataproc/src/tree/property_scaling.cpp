#include "dataproc/src/tree/property_scaling.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"

namespace entity {

namespace {

constexpr uint32_t kNoWord = 0xFFFFFFFF;
constexpr size_t kMemoLimit = 8192;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTextAutoResizeField = 53;

struct MemoEntry {
  uint32_t field;
  uint32_t word;
  float factor;
  uint32_t result;
};

struct Fnv1a64 {
  size_t operator()(uint64_t key) const {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((key >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return size_t(hash);
  }
};

struct WordMemo {
  std::unordered_map<uint64_t, MemoEntry, Fnv1a64> entries;
  uint32_t generation = 0;
  bool filled = false;
};

WordMemo& threadMemo() {
  thread_local WordMemo memo;
  return memo;
}

uint64_t memoKey(uint32_t field, uint32_t word, float factor) {
  uint64_t k = uint64_t(field) << 32 | word;
  uint32_t factorBits;
  std::memcpy(&factorBits, &factor, 4);
  return k ^ (0x9e3779b97f4a7c15ull + (k >> 2) + (k << 6) + factorBits);
}

}  // namespace

uint32_t scalePropertyWord(uint32_t field, uint32_t word, float factor) {
  if (word == kNoWord || isUnitScale(factor) || !scalablePropertyKeys().test(field)) return word;
  WordMemo& memo = threadMemo();
  const uint32_t generation = globalEntityPoolsGeneration();
  if (!memo.filled || memo.generation != generation) {
    memo.entries.clear();
    memo.generation = generation;
    memo.filled = true;
  }
  const uint64_t key = memoKey(field, word, factor);
  auto found = memo.entries.find(key);
  if (found != memo.entries.end() && found->second.field == field && found->second.word == word &&
      found->second.factor == factor)
    return found->second.result;
  if (!globalEntityPools()) return word;
  const uint32_t result = scaleStoredValue(field, word, factor, 0);
  if (result == kNoWord) return word;
  if (memo.entries.size() >= kMemoLimit) memo.entries.clear();
  memo.entries[key] = MemoEntry{field, word, factor, result};
  return result;
}

size_t scalePropertyWordMemoSize() {
  return threadMemo().entries.size();
}

void scalePropertiesInto(const std::shared_ptr<SharedProperty>& writer, const SharedPropertyGetter& reader,
                         const ScalePropertyHandlers& handlers, float factor) {
  if (!writer) return;
  const ScaleContext context{std::abs(factor), 1};
  for (const auto& [field, handler] : handlers) {
    if (handler && reader.has(field, true)) handler(writer, reader.get(field), context);
  }
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools || !reader.has(kTextAutoResizeField, false) || !writer->has(kSizeField, false) ||
      reader.get(kTextAutoResizeField) != 1)
    return;
  auto size = resolve<Schema::Vector>(*pools, kSizeField, writer->get(kSizeField));
  if (!size) return;
  auto rounded = std::make_shared<Schema::Vector>();
  rounded->set_x(std::ceil(size->x()));
  rounded->set_y(std::ceil(size->y()));
  writer->set(kSizeField, pools->intern<Schema::Vector>(kSizeField, rounded));
}

}  // namespace entity
