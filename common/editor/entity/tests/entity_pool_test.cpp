// The pool, the array pool and the hashing and equality rules they apply.
#include "entity/src/pools/entity_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entity/src/pools/array_pool.h"
#include "schema_gen/schema.h"

namespace entity {

// A value whose hash the test chooses, to force collisions.
struct Tagged {
  uint64_t hash;
  int value;
};
template <>
struct PoolTraits<Tagged> {
  static uint64_t hash(const Tagged& t) { return t.hash; }
  static bool equal(const Tagged& a, const Tagged& b) { return a.value == b.value; }
  static size_t ownedBytes(const Tagged&) { return 0; }
};

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(EntityPoolTest, InternsEachDistinctValueOnceAndCounts) {
  EntityPool<std::string> pool;
  EXPECT_EQ(pool.memoryUsage(), 640u);
  EXPECT_EQ(pool.intern("a"), 0u);
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool.internCalls(), 1u);
  EXPECT_EQ(pool.hits(), 0u);
  EXPECT_EQ(pool.intern(""), 1u);  // the empty string is an ordinary value
  EXPECT_EQ(pool.intern(std::string("a")), 0u);
  EXPECT_EQ(pool.intern(""), 1u);
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool.internCalls(), 4u);
  EXPECT_EQ(pool.hits(), 2u);
  EXPECT_EQ(pool.get(2), nullptr);
  EXPECT_EQ(pool.get(kNoId), nullptr);
  ASSERT_NE(pool.get(1), nullptr);
  EXPECT_EQ(*pool.get(1), "");

  EntityPool<Schema::GUID> guids;
  EXPECT_EQ(guids.memoryUsage(), 640u);
}

TEST(EntityPoolTest, StoredValuesKeepTheirAddressesAsThePoolGrows) {
  EntityPool<uint64_t> pool;
  std::vector<const uint64_t*> seen;
  for (uint64_t i = 0; i < 20000; ++i) {
    ASSERT_EQ(pool.intern(i * 7), i);
    seen.push_back(pool.get(uint32_t(i)));
  }
  for (uint64_t i = 0; i < 20000; ++i) {
    ASSERT_EQ(pool.get(uint32_t(i)), seen[i]);
    ASSERT_EQ(*seen[i], i * 7);
    ASSERT_EQ(pool.intern(i * 7), i);
  }
}

TEST(EntityPoolTest, UnequalValuesUnderOneHashGetTheirOwnIds) {
  EntityPool<Tagged> pool;
  EXPECT_EQ(pool.intern({5, 1}), 0u);
  EXPECT_EQ(pool.intern({5, 2}), 1u);
  EXPECT_EQ(pool.intern({5, 3}), 2u);
  EXPECT_EQ(pool.intern({5, 2}), 1u);
  EXPECT_EQ(pool.intern({5, 3}), 2u);
  EXPECT_EQ(pool.size(), 3u);
}

// The index keeps 32 bits of each hash and places by them: hashes that agree in those bits, or
// only in the slot they choose, must still tell their values apart, also after the index grows
// (past 2 MiB, where it and the storage chunks take huge pages).
TEST(EntityPoolTest, IndexFindsEveryValueThroughSharedHashBitsAndGrowth) {
  struct Case {
    const char* name;
    uint64_t (*hash)(uint64_t i);
  };
  const Case cases[] = {
      {"one hash", [](uint64_t) { return uint64_t(42); }},
      {"same 32 kept bits", [](uint64_t i) { return (i << 32) | i; }},
      {"same start slot", [](uint64_t i) { return i << 40; }},
      {"distinct", [](uint64_t i) { return uint64_t(i * 0x9e3779b97f4a7c15ull); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityPool<Tagged> pool;
    const int count = c.hash(1) == c.hash(2) ? 300 : 2000;
    for (int i = 0; i < count; ++i) ASSERT_EQ(pool.intern({c.hash(uint64_t(i)), i}), uint32_t(i));
    for (int i = count - 1; i >= 0; --i) ASSERT_EQ(pool.intern({c.hash(uint64_t(i)), i}), uint32_t(i));
    EXPECT_EQ(pool.find({c.hash(uint64_t(count)), count}, c.hash(uint64_t(count))), kNoId);
    EXPECT_EQ(pool.size(), uint64_t(count));
  }
  EntityPool<uint64_t> large;
  constexpr uint64_t kLarge = 400000;
  for (uint64_t i = 0; i < kLarge; ++i) ASSERT_EQ(large.intern(i * 3), i);
  for (uint64_t i = 0; i < kLarge; i += 7) {
    ASSERT_EQ(large.intern(i * 3), i);
    ASSERT_EQ(*large.get(uint32_t(i)), i * 3);
  }
  EXPECT_EQ(large.size(), kLarge);
}

TEST(EntityPoolTest, ThreadsInterningOverlappingValuesShareOneCopy) {
  EntityPool<std::string> pool;
  constexpr int kThreads = 8, kValues = 2000;
  std::vector<std::vector<uint32_t>> ids(kThreads, std::vector<uint32_t>(kValues));
  std::atomic<bool> stop{false};
  // A reader walks every published value while the others append.
  std::thread reader([&] {
    while (!stop.load()) {
      uint64_t n = pool.size();
      for (uint32_t i = 0; i < n; ++i) ASSERT_NE(pool.get(i), nullptr);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kValues; ++i) {
        static const int kSteps[] = {1, 3, 7, 11, 13, 17, 19, 23};  // coprime with kValues
        int v = (i * kSteps[t]) % kValues;                          // each thread in its own order
        ids[t][v] = pool.intern("value " + std::to_string(v));
      }
    });
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(pool.size(), uint64_t(kValues));
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
  for (int v = 0; v < kValues; ++v) EXPECT_EQ(*pool.get(ids[0][v]), "value " + std::to_string(v));
}

TEST(ArrayPoolTest, StoresListsOfAnyLengthOnce) {
  ArrayPool arrays;
  EXPECT_EQ(arrays.addEmptyArray(), 0u);
  std::vector<uint32_t> big(70000);
  for (uint32_t i = 0; i < big.size(); ++i) big[i] = i * 3;
  uint32_t a = arrays.intern({1, 2});
  uint32_t b = arrays.intern(big);
  uint32_t c = arrays.intern({1});
  EXPECT_EQ(arrays.intern({1, 2}), a);
  EXPECT_EQ(arrays.intern(big), b);
  EXPECT_EQ(arrays.intern(nullptr, 0), 0u);
  const ArrayPool::Entry* e = arrays.entry(b);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->count, 70000u);  // more than a 16-bit count holds
  EXPECT_EQ(std::vector<uint32_t>(e->words, e->words + e->count), big);
  EXPECT_EQ(arrays.entry(arrays.size()), nullptr);
  EXPECT_EQ(arrays.entry(kNoId), nullptr);
  // Content order: empty first, [0, 3, ...] before [1], [1] before [1, 2].
  EXPECT_EQ(arrays.sortedIds(), (std::vector<uint32_t>{0, b, c, a}));
}

TEST(ArrayPoolTest, ReadersSeeListsWhileOthersAppend) {
  ArrayPool arrays;
  arrays.addEmptyArray();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      uint32_t n = arrays.size();
      for (uint32_t id = 1; id < n; ++id) {
        const ArrayPool::Entry* e = arrays.entry(id);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->words[0] + 1, e->count);
      }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (uint32_t n = 1; n < 3000; ++n) {
        std::vector<uint32_t> ids(n, n);
        ids[0] = n - 1;
        arrays.intern(ids);
      }
    });
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(arrays.size(), 3000u);
}

// --- hashing and equality --------------------------------------------------------------------

Schema::BehaviorTransition transition(std::vector<float> floats, float scalar) {
  Schema::BehaviorTransition t;
  t.set_field2(floats);
  t.set_field3(scalar);
  return t;
}

TEST(PooledValueTest, NaNValuesFindThemselvesAndZerosFollowTheirHash) {
  struct Case {
    const char* what;
    float a, b;
    bool oneIdStructural;  // float array and optional float: hashed normalised
    bool oneIdBlock;       // a float inside a block hashed as bytes
    bool oneIdPlain;       // all-plain value compared bit for bit
  };
  const Case kCases[] = {
      {"same NaN", kNaN, kNaN, true, true, true},
      {"+0 and -0", 0.0f, -0.0f, true, false, false},
      {"1 and 2", 1.0f, 2.0f, false, false, false},
  };
  for (const Case& c : kCases) {
    EntityPool<Schema::BehaviorTransition> structural;
    EXPECT_EQ(structural.intern(transition({c.a}, c.a)) == structural.intern(transition({c.b}, c.b)),
              c.oneIdStructural)
        << c.what;
    EXPECT_EQ(structural.intern(transition({c.a}, c.a)), 0u) << c.what;  // found again, not appended

    EntityPool<Schema::AnimationState> block;
    Schema::AnimationState x, y;
    x.set_field1(c.a);
    y.set_field1(c.b);
    EXPECT_EQ(x.poolEquals(y), c.a == c.b || std::isnan(c.a)) << c.what;
    EXPECT_EQ(block.intern(x) == block.intern(y), c.oneIdBlock) << c.what;
    EXPECT_EQ(block.intern(x), 0u) << c.what;

    EntityPool<Schema::Vector> plain;
    Schema::Vector u, v;
    u.set_x(c.a);
    v.set_x(c.b);
    EXPECT_EQ(plain.intern(u) == plain.intern(v), c.oneIdPlain) << c.what;
  }
}

TEST(PooledValueTest, HashesOfEmptyAndSampledValues) {
  EXPECT_EQ(Schema::Gradient().poolHash(), 0x14650fb0739d0383ull);
  EXPECT_EQ(Schema::BehaviorTransition().poolHash(), 0x14650fb0739d0383ull);
  EXPECT_EQ(Schema::Blob().poolHash(), 0xd340278bb9e4d69dull);

  // An absent list and an empty one differ.
  Schema::BehaviorTransition empty;
  empty.set_field2({});
  EXPECT_NE(empty.poolHash(), Schema::BehaviorTransition().poolHash());
  EXPECT_FALSE(empty.poolEquals(Schema::BehaviorTransition()));

  // Long lists enter the hash by a sample; the equality still reads every element.
  std::vector<float> a(200, 1.0f), b(200, 1.0f);
  b[1] = 2.0f;
  Schema::BehaviorTransition x = transition(a, 0), y = transition(b, 0);
  EXPECT_EQ(x.poolHash(), y.poolHash());
  EXPECT_FALSE(x.poolEquals(y));
  EntityPool<Schema::BehaviorTransition> pool;
  EXPECT_EQ(pool.intern(x), 0u);
  EXPECT_EQ(pool.intern(y), 1u);
  EXPECT_EQ(pool.intern(x), 0u);
}

TEST(PooledValueTest, NestedValuesCompareByContent) {
  auto stop = [](float at) {
    auto s = std::make_shared<Schema::GradientStop>();
    s->set_field1(at);
    return s;
  };
  Schema::Gradient a, b, c;
  a.set_field1({stop(0.5f), nullptr});
  b.set_field1({stop(0.5f), nullptr});
  c.set_field1({stop(0.5f), stop(1.0f)});
  EXPECT_TRUE(a.poolEquals(b));
  EXPECT_EQ(a.poolHash(), b.poolHash());
  EXPECT_FALSE(a.poolEquals(c));
  EntityPool<Schema::Gradient> pool;
  EXPECT_EQ(pool.intern(a), pool.intern(b));
  EXPECT_NE(pool.intern(a), pool.intern(c));
}

}  // namespace
}  // namespace entity
