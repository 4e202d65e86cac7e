// Random values of every pooled type through the registry's intern functions: equal values hash
// alike and share one id, the stored value equals the interned one, unequal values get their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/roundtrip.h"

namespace {

using entity::EntityPools;
using entity::kNoId;

template <class T>
void checkType(EntityPools& pools, const char* name) {
  auto pool = pools.typedPoolForType<T>(name);
  ASSERT_TRUE(pool) << name;
  std::vector<std::shared_ptr<T>> values;
  std::vector<uint32_t> ids;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    Schema::RandomChoices rng(seed);
    auto value = std::make_shared<T>();
    Schema::fillRandom(*value, rng, 2);
    T copy(*value);
    ASSERT_EQ(Schema::poolHashOf(copy), Schema::poolHashOf(*value)) << name << " seed " << seed;
    ASSERT_TRUE(Schema::poolEqualsOf(*value, copy)) << name << " seed " << seed;
    uint32_t id = pools.internByName(name, value.get());
    ASSERT_NE(id, kNoId) << name;
    ASSERT_EQ(pools.internByName(name, &copy), id) << name << " seed " << seed;
    const T* stored = pool->get(id);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(Schema::poolEqualsOf(*stored, *value)) << name << " seed " << seed;
    values.push_back(value);
    ids.push_back(id);
  }
  // One id means equal values; equal values share an id unless their hashes differ (a float
  // +0.0 against -0.0 in a block hashed as bytes).
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      bool equal = Schema::poolEqualsOf(*values[i], *values[j]);
      bool sameHash = Schema::poolHashOf(*values[i]) == Schema::poolHashOf(*values[j]);
      ASSERT_EQ(ids[i] == ids[j], equal && sameHash) << name << " " << i << " " << j;
    }
}

TEST(PooledTypesTest, RandomValuesOfEveryTypeInternConsistently) {
  EntityPools pools;
#define TOVRA_POOLED_TYPE(Name) checkType<Schema::Name>(pools, #Name);
#include "schema_gen/pool_lists.inc"
}

}  // namespace
