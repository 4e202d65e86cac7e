// Interning colours, points, matrices and parent indexes into the pools of their fields: byte
// equality of small values, hit counts, unknown fields, colliding hashes and racing threads.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "entity/src/pools/entity_pools.h"

namespace {

using entity::EntityPools;
using entity::kNoId;

std::shared_ptr<Schema::Color> colour(float r, float a) {
  auto c = std::make_shared<Schema::Color>();
  c->set_r(r);
  c->set_a(a);
  return c;
}

TEST(FieldInterningTest, SmallValuesCompareAsBytes) {
  EntityPools pools;
  auto colours = pools.typedPoolForField<Schema::Color>(133);
  uint32_t red = pools.intern(133, colour(1.0f, 1.0f));
  uint64_t hits = colours->hits(), calls = colours->internCalls();
  EXPECT_EQ(pools.intern(250, colour(1.0f, 1.0f)), red);  // one pool under both colour fields
  EXPECT_EQ(colours->hits(), hits + 1);
  EXPECT_NE(pools.intern(133, colour(0.0f, 1.0f)), pools.intern(133, colour(-0.0f, 1.0f)));

  // A null value or a field without a pool changes no counter.
  calls = colours->internCalls();
  EXPECT_EQ(pools.intern(133, std::shared_ptr<Schema::Color>()), kNoId);
  EXPECT_EQ(pools.intern(0xFFFF, colour(1.0f, 1.0f)), kNoId);
  EXPECT_EQ(colours->internCalls(), calls);

  auto size = std::make_shared<Schema::Vector>();
  size->set_x(-0.0f);
  uint32_t v = pools.intern(11, size);
  EXPECT_EQ(pools.typedPoolForField<Schema::Vector>(11)->find(*size, Schema::poolHashOf(*size)), v);
  auto plus = std::make_shared<Schema::Vector>();
  EXPECT_EQ(pools.typedPoolForField<Schema::Vector>(11)->find(*plus, Schema::poolHashOf(*plus)), kNoId);

  // Two values under one hash each get an id and are both found again.
  auto matrices = pools.typedPoolForField<Schema::Matrix>(12);
  Schema::Matrix a, b;
  a.set_m00(1.0f);
  b.set_m11(1.0f);
  uint32_t ia = matrices->internHashed(a, 42), ib = matrices->internHashed(b, 42);
  EXPECT_NE(ia, ib);
  EXPECT_EQ(matrices->find(a, 42), ia);
  EXPECT_EQ(matrices->find(b, 42), ib);
  EXPECT_EQ(matrices->internHashed(b, 42), ib);
}

TEST(FieldInterningTest, ThreadsInterningOneNewMatrixShareOneId) {
  EntityPools pools;
  auto matrices = pools.typedPoolForField<Schema::Matrix>(12);
  constexpr int kThreads = 8;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto m = std::make_shared<Schema::Matrix>();
      m->set_m02(3.5f);
      ids[t] = pools.intern(12, m);
    });
  }
  for (auto& th : threads) th.join();
  for (uint32_t id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(matrices->size(), 1u);
  EXPECT_EQ(matrices->internCalls(), uint64_t(kThreads));
  EXPECT_EQ(matrices->hits(), uint64_t(kThreads - 1));
}

TEST(FieldInterningTest, ParentIndexes) {
  EntityPools pools;
  auto guid = std::make_shared<Schema::GUID>();
  guid->set_sessionNumber(7);
  guid->set_localNumber(8);
  auto index = [&](const char* position) {
    auto p = std::make_shared<Schema::ParentIndex>();
    p->set_guid(std::make_shared<Schema::GUID>(*guid));
    p->set_position(position);
    return p;
  };
  uint32_t first = pools.internParentIndex(3, index("a0"));
  EXPECT_EQ(pools.internParentIndex(3, index("a0")), first);
  EXPECT_NE(pools.internParentIndex(3, index("a1")), first);

  // The pool hashes the two part ids, the GUID's first, as eight little-endian bytes.
  auto value = index("a0");
  pools.internParentIndex(3, value);
  uint32_t parts[2] = {pools.intern(1, guid), pools.intern(5, std::make_shared<std::string>("a0"))};
  EXPECT_EQ(Schema::poolHashOf(*value), Schema::pool::fnv(parts, 8));
  auto stored = pools.typedPoolForField<Schema::ParentIndex>(3)->get(first);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(Schema::poolHashOf(*stored), Schema::poolHashOf(*value));
}

// Values equal by content share one id, whatever was set and interned before: a sub-value
// removed after an intern leaves no old id in the hashed slots, and a struct set to its defaults
// is the untouched struct.
TEST(FieldInterningTest, EqualValuesShareOneIdAfterEarlierInterns) {
  EntityPools pools;
  auto guid = [](uint32_t n) {
    auto g = std::make_shared<Schema::GUID>();
    g->set_sessionNumber(n);
    g->set_localNumber(n);
    return g;
  };
  // Several GUIDs first, so that an id left behind is not the slot value of a fresh value.
  for (uint32_t n = 1; n <= 3; ++n) pools.intern(1, guid(n));

  struct Case {
    const char* type;
    std::function<std::shared_ptr<void>()> changed;  // interned, then brought to `same`'s content
    std::function<std::shared_ptr<void>()> same;
  };
  const Case cases[] = {
      {"ParentIndex",
       [&] {
         auto p = std::make_shared<Schema::ParentIndex>();
         p->set_guid(guid(3));
         p->set_position("a0");
         pools.internByName("ParentIndex", p.get());
         p->set_guid(nullptr);
         return std::shared_ptr<void>(p);
       },
       [&] {
         auto p = std::make_shared<Schema::ParentIndex>();
         p->set_position("a0");
         return std::shared_ptr<void>(p);
       }},
      {"ParentIndex",
       [&] {
         auto p = std::make_shared<Schema::ParentIndex>();
         p->set_position("");
         return std::shared_ptr<void>(p);
       },
       [&] { return std::shared_ptr<void>(std::make_shared<Schema::ParentIndex>()); }},
      {"StyleId",
       [&] {
         auto s = std::make_shared<Schema::StyleId>();
         s->set_guid(guid(3));
         pools.internByName("StyleId", s.get());
         s->set_guid(nullptr);
         return std::shared_ptr<void>(s);
       },
       [&] {
         auto s = std::make_shared<Schema::StyleId>();
         s->set_guid(nullptr);
         return std::shared_ptr<void>(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto pool = pools.poolForType(c.type);
    ASSERT_NE(pool, nullptr);
    auto changed = c.changed();
    uint32_t a = pools.internByName(c.type, changed.get());
    uint64_t size = pool->size();
    uint32_t b = pools.internByName(c.type, c.same().get());
    EXPECT_EQ(a, b);
    EXPECT_EQ(pool->size(), size);
  }
}

}  // namespace
