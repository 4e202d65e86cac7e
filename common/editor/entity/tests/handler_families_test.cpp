// The handler families of the registry: each family over a plain struct, a message with a data
// block and nested values, and a list type; then every registered field number swept with random
// values through its convert and restore handlers.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "entity/src/handlers/handler_factories.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/roundtrip.h"

namespace {

using entity::EntityPool;
using entity::EntityPools;
using entity::FieldKind;
using entity::kNoId;

template <class T>
std::shared_ptr<T> randomValue(uint64_t seed) {
  Schema::RandomChoices rng(seed);
  auto v = std::make_shared<T>();
  Schema::fillRandom(*v, rng, 2);
  return v;
}

// Random values of T, pairwise unequal, the first `count` seeds that give a new one.
template <class T>
std::vector<std::shared_ptr<T>> distinctValues(size_t count) {
  std::vector<std::shared_ptr<T>> out;
  for (uint64_t seed = 1; out.size() < count && seed < 1000; ++seed) {
    auto v = randomValue<T>(seed);
    bool fresh = true;
    for (const auto& o : out) fresh = fresh && !Schema::poolEqualsOf(*o, *v);
    if (fresh) out.push_back(v);
  }
  return out;
}

template <class T>
std::shared_ptr<const T> resolved(const std::any& a) {
  const auto* p = std::any_cast<std::shared_ptr<const T>>(&a);
  return p ? *p : nullptr;
}

// --- Intern and resolve handlers ---------------------------------------------------------

template <class T>
void checkInternResolve(uint32_t field) {
  SCOPED_TRACE(field);
  std::weak_ptr<EntityPool<T>> weakPool;
  std::shared_ptr<const T> survivor;
  std::shared_ptr<T> first;
  {
    EntityPools pools;
    auto pool = pools.typedPoolForField<T>(field);
    weakPool = pool;
    const auto& intern = pools.internHandlers().at(field);
    const auto& resolve = pools.resolveHandlers().at(field);
    auto values = distinctValues<T>(2);
    ASSERT_EQ(values.size(), 2u);
    first = values[0];
    uint64_t before = pool->internCalls();
    for (const std::any& refused :
         {std::any(), std::any(std::shared_ptr<T>()), std::any(std::shared_ptr<const T>()),
          std::any(first.get()), std::any(uint32_t(0)), std::any(std::make_shared<int>(1))})
      EXPECT_EQ(intern(refused), kNoId);
    EXPECT_EQ(pool->internCalls(), before);

    uint32_t base = uint32_t(pool->size());  // a field's pool may hold values of other fields
    uint32_t a = intern(first);
    EXPECT_EQ(a, base);
    EXPECT_EQ(intern(std::shared_ptr<const T>(std::make_shared<T>(*first))), a);
    EXPECT_EQ(intern(T(*first)), a);
    EXPECT_EQ(intern(values[1]), base + 1);
    EXPECT_EQ(pool->size(), base + 2);

    auto r = resolved<T>(resolve(a));
    ASSERT_TRUE(r);
    EXPECT_NE(r.get(), first.get());
    EXPECT_TRUE(Schema::poolEqualsOf(*r, *first));
    EXPECT_EQ(resolved<T>(resolve(a)).get(), r.get());
    EXPECT_EQ(resolved<T>(resolve(uint32_t(pool->size() - 1))).get(), pool->get(base + 1));
    EXPECT_FALSE(resolve(kNoId).has_value());
    EXPECT_FALSE(resolve(uint32_t(pool->size())).has_value());
    EXPECT_EQ(intern(resolve(a)), a);
    EXPECT_EQ(pool->size(), base + 2);
    survivor = r;
  }
  // The resolved value owns its pool past the registry.
  EXPECT_FALSE(weakPool.expired());
  EXPECT_TRUE(Schema::poolEqualsOf(*survivor, *first));
  survivor.reset();
  EXPECT_TRUE(weakPool.expired());
}

TEST(HandlerFamiliesTest, InternAndResolve) {
  checkInternResolve<Schema::GUID>(1);
  checkInternResolve<Schema::Paint>(21);
  checkInternResolve<Schema::ParentIndex>(3);
  checkInternResolve<Schema::LayoutGrid>(100);
}

// --- Array intern and resolve handlers ---------------------------------------------------

template <class T>
void checkArrayInternResolve(uint32_t field) {
  SCOPED_TRACE(field);
  EntityPools pools;
  auto pool = pools.typedPoolForField<T>(field);
  const auto& intern = pools.internArrayHandlers().at(field);
  const auto& resolve = pools.resolveArrayHandlers().at(field);
  auto values = distinctValues<T>(2);
  auto a = values[0], b = values[1];
  uint64_t before = pool->internCalls();
  for (const std::any& refused : {std::any(), std::any(std::vector<T>{*a}), std::any(a)})
    EXPECT_TRUE(intern(refused).empty());
  EXPECT_EQ(pool->internCalls(), before);
  EXPECT_TRUE(intern(std::vector<std::shared_ptr<T>>{}).empty());

  // Equal elements give equal ids at their own positions; a null element is passed over.
  auto ids = intern(std::vector<std::shared_ptr<T>>{a, b, nullptr, std::make_shared<T>(*a)});
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(intern(std::vector<std::shared_ptr<const T>>{a, b, a}), ids);

  std::any back = resolve({ids[0], kNoId, ids[1], uint32_t(pool->size()), ids[0]});
  auto list = std::any_cast<std::vector<std::shared_ptr<const T>>>(back);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(Schema::poolEqualsOf(*list[0], *a));
  EXPECT_TRUE(Schema::poolEqualsOf(*list[1], *b));
  EXPECT_EQ(list[0].get(), list[2].get());
  uint64_t size = pool->size();
  EXPECT_EQ(intern(back), (std::vector<uint32_t>{ids[0], ids[1], ids[0]}));
  EXPECT_EQ(pool->size(), size);
  std::any none = resolve({});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(std::any_cast<std::vector<std::shared_ptr<const T>>>(none).empty());
}

TEST(HandlerFamiliesTest, ArrayInternAndResolve) {
  checkArrayInternResolve<Schema::GUID>(87);
  checkArrayInternResolve<Schema::Paint>(21);
  checkArrayInternResolve<Schema::LayoutGrid>(100);
}

// --- Shared value handlers ---------------------------------------------------------------

TEST(HandlerFamiliesTest, SharedValues) {
  EntityPools pools;
  const auto& colour = pools.objectHandlers().at(133);
  auto colours = pools.typedPoolForField<Schema::Color>(133);
  auto make = [](float r, float a) {
    auto c = std::make_shared<Schema::Color>();
    c->set_r(r);
    c->set_a(a);
    return c;
  };
  // Values not taken: handed back unchanged, nothing pooled.
  EXPECT_FALSE(colour(std::any()).has_value());
  EXPECT_EQ(std::any_cast<Schema::Color>(colour(Schema::Color())).r(), 0.0f);
  EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(colour(std::make_shared<int>(4))), 4);
  std::any null = colour(std::shared_ptr<Schema::Color>());
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Color>>(null), nullptr);
  EXPECT_EQ(colours->size(), 0u);

  auto first = make(0.5f, 1.0f);
  auto asConst = std::shared_ptr<const Schema::Color>(first);
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Color>>(colour(asConst)), first);
  EXPECT_EQ(colours->size(), 1u);
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Color>>(colour(make(0.5f, 1.0f))), first);
  auto halfAlpha = make(0.5f, 0.5f);  // hash A covers alpha
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Color>>(colour(halfAlpha)), halfAlpha);
  EXPECT_EQ(colours->size(), 2u);

  const auto& size = pools.objectHandlers().at(11);
  auto v = [](float x, float y) {
    auto p = std::make_shared<Schema::Vector>();
    p->set_x(x);
    p->set_y(y);
    return p;
  };
  auto plusZero = v(0.0f, 1.0f), minusZero = v(-0.0f, 1.0f);
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Vector>>(size(plusZero)), plusZero);
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::Vector>>(size(minusZero)), minusZero);

  // Lists: equal elements become one instance, nulls stay where they were.
  const auto& paints = pools.objectHandlers().at(21);
  auto p = distinctValues<Schema::Paint>(2);
  auto again = std::make_shared<Schema::Paint>(*p[0]);
  auto out = std::any_cast<std::vector<std::shared_ptr<Schema::Paint>>>(
      paints(std::vector<std::shared_ptr<const Schema::Paint>>{p[0], nullptr, p[1], again}));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], p[0]);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], p[1]);
  EXPECT_EQ(out[3], p[0]);
  EXPECT_TRUE(std::any_cast<std::vector<std::shared_ptr<Schema::Paint>>>(
                  paints(std::vector<std::shared_ptr<Schema::Paint>>{}))
                  .empty());

  // The list and one-value handlers of one type share their instances.
  auto g = std::make_shared<Schema::GUID>(entity::makeGuid(4, 5));
  pools.objectHandlers().at(87)(std::vector<std::shared_ptr<Schema::GUID>>{g});
  auto same = std::make_shared<Schema::GUID>(entity::makeGuid(4, 5));
  EXPECT_EQ(std::any_cast<std::shared_ptr<Schema::GUID>>(pools.objectHandlers().at(1)(same)), g);
}

// --- Simple convert and restore handlers -------------------------------------------------

TEST(HandlerFamiliesTest, SimpleValues) {
  EntityPools pools;
  auto convert = [&](uint32_t field, const std::any& v) { return pools.convertHandlers().at(field)(v); };
  auto restore = [&](uint32_t field, uint32_t w) { return pools.restoreHandlers().at(field)(w); };
  struct Row {
    uint32_t field;
    std::any value;
    uint32_t word;
  };
  const Row kRows[] = {
      {6, true, 1},
      {6, false, 0},
      {8, 0.5f, 0x3F000000u},
      {8, -0.0f, 0x80000000u},
      {54, int32_t(-2), 0xFFFFFFFEu},
      {54, int32_t(-1), kNoId},
      {10, 4294967295u, kNoId},
      {4, Schema::NodeType(0xFFFFFFFFu), kNoId},
      {4, Schema::NodeType(1234), 1234},
      {54, uint32_t(5), kNoId},
      {8, 0.5, kNoId},
      {4, int32_t(4), kNoId},
      {6, int32_t(1), kNoId},
      {6, std::any(), kNoId},
  };
  for (const Row& r : kRows) EXPECT_EQ(convert(r.field, r.value), r.word) << r.field;

  EXPECT_TRUE(std::any_cast<bool>(restore(6, 1)));
  EXPECT_TRUE(std::any_cast<bool>(restore(6, 2)));
  EXPECT_FALSE(std::any_cast<bool>(restore(6, 256)));  // only the lowest byte counts
  EXPECT_TRUE(std::any_cast<bool>(restore(6, kNoId)));
  EXPECT_EQ(std::any_cast<float>(restore(8, 0x3F000000u)), 0.5f);
  EXPECT_EQ(std::any_cast<int32_t>(restore(54, 0xFFFFFFFEu)), -2);
  EXPECT_EQ(std::any_cast<int32_t>(restore(54, kNoId)), -1);
  EXPECT_EQ(std::any_cast<uint32_t>(restore(10, kNoId)), 4294967295u);
  uint32_t nanBits = 0x7FC01234u;
  float nan;
  std::memcpy(&nan, &nanBits, 4);
  EXPECT_EQ(convert(8, nan), nanBits);
  float back = std::any_cast<float>(restore(8, nanBits));
  EXPECT_EQ(std::memcmp(&back, &nanBits, 4), 0);
}

// --- Basic array and large scalar handlers, the intern function ------------------------

TEST(HandlerFamiliesTest, BasicArraysAndLargeScalars) {
  EntityPools pools;
  auto convert = [&](uint32_t field, const std::any& v) { return pools.convertHandlers().at(field)(v); };
  auto restore = [&](uint32_t field, uint32_t w) { return pools.restoreHandlers().at(field)(w); };
  // The empty list is a value, whatever was interned before: nothing has been so far.
  EXPECT_EQ(convert(89, std::vector<float>{}), 0u);
  ASSERT_TRUE(restore(89, 0).has_value());
  EXPECT_TRUE(std::any_cast<std::vector<float>>(restore(89, 0)).empty());
  EXPECT_TRUE(std::any_cast<std::vector<int32_t>>(restore(238, 0)).empty());

  uint32_t floats = convert(89, std::vector<float>{1.0f, 2.0f});
  EXPECT_EQ(convert(89, std::vector<float>{1.0f, 2.0f}), floats);
  EXPECT_EQ(convert(238, std::vector<int32_t>{1065353216, 1073741824}), floats);
  EXPECT_EQ(std::any_cast<std::vector<int32_t>>(restore(238, floats)),
            (std::vector<int32_t>{1065353216, 1073741824}));
  EXPECT_EQ(std::any_cast<std::vector<float>>(restore(89, floats)), (std::vector<float>{1.0f, 2.0f}));
  uint32_t a = convert(377, std::vector<uint32_t>{1, 2});
  EXPECT_NE(convert(377, std::vector<uint32_t>{2, 1}), a);
  EXPECT_NE(convert(377, std::vector<uint32_t>{1}), convert(377, std::vector<uint32_t>{1, 0}));
  for (const auto& [field, v] : std::vector<std::pair<uint32_t, std::any>>{
           {89, std::vector<double>{1.0}}, {224, std::vector<int32_t>{1}}, {89, 1.0f}, {89, std::any()}})
    EXPECT_EQ(convert(field, v), kNoId) << field;
  EXPECT_FALSE(restore(89, kNoId).has_value());
  EXPECT_FALSE(restore(89, pools.arrayPool().size()).has_value());

  // Lists longer than 16 bits can count pass whole.
  std::vector<uint32_t> longList(70000);
  for (uint32_t i = 0; i < longList.size(); ++i) longList[i] = i * 7;
  uint32_t longId = convert(377, longList);
  EXPECT_EQ(std::any_cast<std::vector<uint32_t>>(restore(377, longId)), longList);

  auto unsignedPool = pools.typedPoolForField<uint64_t>(385);
  uint64_t calls = unsignedPool->internCalls(), hits = unsignedPool->hits();
  EXPECT_EQ(convert(385, uint64_t(7)), 0u);
  EXPECT_EQ(convert(386, uint64_t(9)), 1u);
  EXPECT_EQ(convert(413, uint64_t(7)), 0u);
  EXPECT_EQ(unsignedPool->internCalls() - calls, 3u);
  EXPECT_EQ(unsignedPool->hits() - hits, 1u);
  uint32_t minusOne = convert(402, int64_t(-1));
  EXPECT_NE(minusOne, kNoId);
  EXPECT_EQ(std::any_cast<int64_t>(restore(414, minusOne)), -1);
  EXPECT_EQ(convert(385, int64_t(7)), kNoId);
  EXPECT_EQ(convert(402, uint64_t(7)), kNoId);
  EXPECT_EQ(convert(402, int32_t(7)), kNoId);
  EXPECT_FALSE(restore(385, uint32_t(unsignedPool->size())).has_value());
  EXPECT_FALSE(restore(385, kNoId).has_value());

  auto intern = pools._makeInternFn();
  std::string empty, text = "abc";
  Schema::GUID g = entity::makeGuid(1, 1);
  for (std::string_view name : {"guid", "GUID ", "", "Nope"}) EXPECT_EQ(intern(name, &g), kNoId) << name;
  EXPECT_EQ(intern("string", &empty), kNoId);
  uint32_t abc = intern("string", &text);
  EXPECT_NE(abc, kNoId);
  EXPECT_EQ(intern("string", &text), abc);
}

// --- Object convert and restore handlers -------------------------------------------------

TEST(HandlerFamiliesTest, ObjectValues) {
  EntityPools pools;
  const auto& convert = pools.convertHandlers().at(3);
  const auto& restore = pools.restoreHandlers().at(3);
  auto pool = pools.typedPoolForField<Schema::ParentIndex>(3);
  auto index = std::make_shared<Schema::ParentIndex>();
  index->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(1, 2)));
  index->set_position("a");
  for (const std::any& refused :
       {std::any(), std::any(Schema::ParentIndex(*index)), std::any(index.get()),
        std::any(std::shared_ptr<Schema::ParentIndex>()),
        std::any(std::shared_ptr<const Schema::ParentIndex>()), std::any(entity::makeGuid(1, 2))})
    EXPECT_EQ(convert(refused), kNoId);
  EXPECT_EQ(pool->size(), 0u);

  uint32_t first = convert(index);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(
      convert(std::shared_ptr<const Schema::ParentIndex>(std::make_shared<Schema::ParentIndex>(*index))),
      first);
  index->set_position("b");
  uint32_t second = convert(index);
  EXPECT_EQ(second, 1u);
  index->set_position("a");
  EXPECT_EQ(convert(index), first);

  auto r = resolved<Schema::ParentIndex>(restore(first));
  ASSERT_TRUE(r);
  EXPECT_NE(r.get(), index.get());
  EXPECT_EQ(r->position(), "a");
  EXPECT_EQ(resolved<Schema::ParentIndex>(restore(first)).get(), r.get());
  EXPECT_EQ(convert(restore(first)), first);  // the pooled copy is left as it is
  EXPECT_EQ(pool->size(), 2u);
  EXPECT_FALSE(restore(kNoId).has_value());
  EXPECT_FALSE(restore(2).has_value());
  EXPECT_EQ(resolved<Schema::ParentIndex>(restore(1))->position(), "b");

  // A default value is interned with its built-in block; equal defaults share one id.
  uint32_t plain = convert(std::make_shared<Schema::ParentIndex>());
  EXPECT_EQ(convert(std::make_shared<Schema::ParentIndex>()), plain);
  // Without GUID and with GUID 0:0 are two values.
  auto zero = std::make_shared<Schema::ParentIndex>();
  zero->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(0, 0)));
  auto none = std::make_shared<Schema::ParentIndex>();
  none->set_position("");
  EXPECT_NE(pools.internParentIndex(3, zero), pools.internParentIndex(3, none));
  EXPECT_EQ(pools.internParentIndex(3, nullptr), kNoId);
  EXPECT_EQ(pools.internParentIndex(0xFFFF, zero), kNoId);

  // With no registry the nested step is skipped: the block's ids stay as they were.
  auto bare = entity::makeObjectConvertHandler<Schema::ParentIndex>(pool, nullptr);
  auto other = std::make_shared<Schema::ParentIndex>();
  other->set_position("zzz");
  uint32_t strings = uint32_t(pools.typedPoolForField<std::string>(5)->size());
  bare(other);
  EXPECT_EQ(pools.typedPoolForField<std::string>(5)->size(), strings);

  // The typed field intern answers what the field's convert handler answers.
  auto t = std::make_shared<Schema::TRSSTransform2D>();
  Schema::RandomChoices rng(3);
  Schema::fillRandom(*t, rng, 2);
  uint32_t typed = pools.internField(410, t);
  EXPECT_EQ(pools.convertHandlers().at(410)(std::make_shared<Schema::TRSSTransform2D>(*t)), typed);
  EXPECT_EQ(pools.internField(0xFFFF, t), kNoId);
}

// --- Array convert and restore handlers --------------------------------------------------

template <class T>
void checkArrayConvertRestore(uint32_t field) {
  SCOPED_TRACE(field);
  EntityPools pools;
  const auto& convert = pools.convertHandlers().at(field);
  const auto& restore = pools.restoreHandlers().at(field);
  using List = std::vector<std::shared_ptr<T>>;
  using ConstList = std::vector<std::shared_ptr<const T>>;
  auto v = distinctValues<T>(2);
  auto a = v[0], b = v[1];
  for (const std::any& refused :
       {std::any(), std::any(std::vector<T>{*a}), std::any(a), std::any(std::vector<T*>{})})
    EXPECT_EQ(convert(refused), kNoId);
  EXPECT_EQ(convert(List{}), 0u);
  EXPECT_EQ(convert(List{nullptr, nullptr}), 0u);
  EXPECT_TRUE(std::any_cast<List>(restore(0)).empty());

  uint32_t ab = convert(List{a, nullptr, b});
  EXPECT_EQ(convert(List{std::make_shared<T>(*a), std::make_shared<T>(*b)}), ab);
  EXPECT_EQ(convert(ConstList{a, b}), ab);
  EXPECT_NE(convert(List{b, a}), ab);
  auto back = std::any_cast<List>(restore(ab));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_NE(back[0].get(), a.get());
  EXPECT_TRUE(Schema::poolEqualsOf(*back[0], *a));
  EXPECT_TRUE(Schema::poolEqualsOf(*back[1], *b));
  EXPECT_EQ(std::any_cast<List>(restore(ab))[1].get(), back[1].get());
  EXPECT_EQ(convert(restore(ab)), ab);
  EXPECT_FALSE(restore(kNoId).has_value());
  EXPECT_TRUE(std::any_cast<List>(restore(pools.arrayPool().size())).empty());
}

TEST(HandlerFamiliesTest, ArrayValues) {
  checkArrayConvertRestore<Schema::GUID>(87);
  checkArrayConvertRestore<Schema::Paint>(21);
  checkArrayConvertRestore<Schema::Path>(90);

  // A paint's nested values are interned before it, and a list longer than 16 bits can count
  // passes whole.
  EntityPools pools;
  auto paint = randomValue<Schema::Paint>(11);
  auto colour = std::make_shared<Schema::Color>();
  colour->set_g(0.25f);
  paint->set_color(colour);
  pools.convertHandlers().at(22)(std::vector<std::shared_ptr<Schema::Paint>>{paint});
  EXPECT_NE(pools.typedPoolForType<Schema::Color>("Color")->find(*colour, Schema::poolHashOf(*colour)),
            kNoId);

  std::vector<std::shared_ptr<Schema::GUID>> many;
  for (uint32_t i = 0; i < 70000; ++i) many.push_back(std::make_shared<Schema::GUID>(entity::makeGuid(9, i)));
  uint32_t id = pools.convertHandlers().at(87)(many);
  auto back = std::any_cast<std::vector<std::shared_ptr<Schema::GUID>>>(pools.restoreHandlers().at(87)(id));
  ASSERT_EQ(back.size(), many.size());
  EXPECT_EQ(back[69999]->localNumber(), 69999u);
}

// --- Every registered field --------------------------------------------------------------

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>) {
    return std::memcmp(&a, &b, 4) == 0;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
    return a == b;
  } else {
    return Schema::poolEqualsOf(a, b);
  }
}

template <class T>
T randomScalar(Schema::RandomChoices& rng) {
  uint32_t bits = rng.next(0x7FFFFFFF) * 2 + rng.next(2);
  if (bits == kNoId) bits = 0;
  if constexpr (std::is_same_v<T, bool>) {
    return bits & 1;
  } else if constexpr (std::is_same_v<T, float>) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
    return T((uint64_t(bits) << 32) | rng.next(1u << 31));
  } else {
    return T(bits);
  }
}

template <class T>
void sweepField(EntityPools& pools, uint32_t field, FieldKind kind) {
  SCOPED_TRACE(field);
  const auto& convert = pools.convertHandlers().at(field);
  const auto& restore = pools.restoreHandlers().at(field);
  for (uint64_t seed = 0; seed < 6; ++seed) {
    Schema::RandomChoices rng(seed * 1000 + field);
    if constexpr (std::is_same_v<T, Schema::NodeChange>) {
      std::vector<std::shared_ptr<T>> list;
      for (uint32_t i = rng.next(3); i > 0; --i) list.push_back(randomValue<T>(seed * 31 + i));
      uint32_t id = convert(list);
      ASSERT_NE(id, kNoId);
      EXPECT_EQ(convert(restore(id)), id);
    } else if (kind == FieldKind::ObjectArray) {
      if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
        std::vector<std::shared_ptr<T>> list;
        for (uint32_t i = rng.next(4); i > 0; --i) list.push_back(randomValue<T>(seed * 31 + i));
        uint32_t id = convert(list);
        ASSERT_NE(id, kNoId);
        auto back = std::any_cast<std::vector<std::shared_ptr<T>>>(restore(id));
        ASSERT_EQ(back.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(sameValue(*back[i], *list[i]));
        EXPECT_EQ(convert(restore(id)), id);
      }
    } else if (kind == FieldKind::Object) {
      if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
        auto v = randomValue<T>(seed * 31 + field);
        uint32_t id = convert(v);
        ASSERT_NE(id, kNoId);
        auto back = resolved<T>(restore(id));
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameValue(*back, *v));
        EXPECT_EQ(convert(restore(id)), id);
      }
    } else if (kind == FieldKind::String) {
      std::string s = "s" + std::to_string(rng.next(1000));
      uint32_t id = convert(s);
      EXPECT_EQ(std::any_cast<std::string>(restore(id)), s);
      EXPECT_EQ(convert(restore(id)), id);
    } else if (kind == FieldKind::BasicArray) {
      if constexpr (!std::is_class_v<T>) {
        std::vector<T> list;
        for (uint32_t i = rng.next(5); i > 0; --i) list.push_back(randomScalar<T>(rng));
        uint32_t id = convert(list);
        ASSERT_NE(id, kNoId);
        auto back = std::any_cast<std::vector<T>>(restore(id));
        ASSERT_EQ(back.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(sameValue<T>(back[i], list[i]));
        EXPECT_EQ(convert(restore(id)), id);
      }
    } else {
      if constexpr (!std::is_class_v<T>) {
        T v = randomScalar<T>(rng);
        uint32_t id = convert(v);
        ASSERT_NE(id, kNoId);
        EXPECT_TRUE(sameValue(std::any_cast<T>(restore(id)), v));
        EXPECT_EQ(convert(restore(id)), id);
      }
    }
  }
}

TEST(HandlerFamiliesTest, EveryFieldRoundTrips) {
  EntityPools pools;
  size_t swept = 0;
#define TOVRA_NODE_FIELD(number, Kind, ValueType)        \
  sweepField<ValueType>(pools, number, FieldKind::Kind); \
  ++swept;
#include "schema_gen/pool_lists.inc"
  EXPECT_EQ(swept, pools.convertHandlers().size());
}

}  // namespace
