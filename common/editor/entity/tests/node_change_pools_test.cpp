// Node changes through the real registry: every pooled field set, encoded, decoded (the decoded
// values take the forms the convert handlers accept, so none is dropped) and encoded again.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/roundtrip.h"

namespace {

using entity::FieldKind;

template <class T>
std::any sampleValue(FieldKind kind, Schema::RandomChoices& rng) {
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string("text");
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    if (kind == FieldKind::BasicArray) return std::vector<T>{T(1), T(2)};
    return T(7);
  } else if constexpr (std::is_same_v<T, Schema::NodeChange>) {
    auto change = std::make_shared<T>();
    change->setRaw(7, 1);
    return std::vector<std::shared_ptr<T>>{change};
  } else {
    auto value = std::make_shared<T>();
    Schema::fillRandom(*value, rng, 2);
    if (kind == FieldKind::ObjectArray) return std::vector<std::shared_ptr<T>>{value, std::make_shared<T>()};
    return std::shared_ptr<const T>(value);
  }
}

TEST(NodeChangePoolsTest, EveryPooledFieldSurvivesEncodeAndDecode) {
  auto pools = std::make_shared<entity::EntityPools>();
  entity::publishEntityPools(pools);
  Schema::RandomChoices rng(1);
  Schema::NodeChange change;
  std::vector<uint32_t> pooled;
#define TOVRA_NODE_FIELD(number, Kind, ValueType)                                         \
  if (FieldKind::Kind >= FieldKind::Object && FieldKind::Kind != FieldKind::BasicArray) { \
    change.setAny(number, sampleValue<ValueType>(FieldKind::Kind, rng));                  \
    pooled.push_back(number);                                                             \
  } else if (FieldKind::Kind == FieldKind::BasicArray) {                                  \
    change.setAny(number, sampleValue<ValueType>(FieldKind::Kind, rng));                  \
    pooled.push_back(number);                                                             \
  }
#include "schema_gen/pool_lists.inc"
  ASSERT_EQ(pooled.size(), 212u + 7u + 5u);
  for (uint32_t field : pooled) ASSERT_TRUE(change.hasField(field)) << "set " << field;

  // The wire keeps no -0.0 (a float whose exponent byte is zero is written as one zero byte), so
  // the comparison starts from the first decoding.
  auto roundTrip = [](const Schema::NodeChange& from, Schema::NodeChange& to, std::vector<uint8_t>& bytes) {
    kiwi::ByteBuffer out;
    ASSERT_TRUE(from.encode(out));
    bytes.assign(out.data(), out.data() + out.size());
    kiwi::ByteBuffer in(out.data(), out.size());
    ASSERT_TRUE(to.decode(in, nullptr));
  };
  Schema::NodeChange decoded, again, third;
  std::vector<uint8_t> first, second, last;
  roundTrip(change, decoded, first);
  for (uint32_t field : pooled) EXPECT_TRUE(decoded.hasField(field)) << "decoded " << field;
  roundTrip(decoded, again, second);
  roundTrip(again, third, last);
  EXPECT_EQ(second, last);
  // Equal values decode to the same ids, so the two node changes hold the same entries.
  ASSERT_EQ(again.fields().size(), decoded.fields().size());
  for (size_t i = 0; i < decoded.fields().size(); ++i) {
    EXPECT_EQ(again.fields()[i].field, decoded.fields()[i].field);
    EXPECT_EQ(again.fields()[i].value, decoded.fields()[i].value) << "field " << decoded.fields()[i].field;
  }
  entity::publishEntityPools(nullptr);
}

// Decoding interns strings, structs and message lists from values reused across decodes on one
// thread; those ids must be the ones the std::any convert handlers give, with no value stored
// twice, whatever the previous decodes left in the reused values.
TEST(NodeChangePoolsTest, DecodedValuesGetTheConvertHandlersIds) {
  auto pools = std::make_shared<entity::EntityPools>();
  entity::publishEntityPools(pools);
  auto stored = [&] {
    uint64_t n = pools->arrayPool().size();
    for (const auto& [field, pool] : pools->poolsByField()) n += pool->size();
    return n;
  };
  // Later rounds decode over what earlier ones left; seed 3 comes back after others.
  for (uint64_t seed : {1, 2, 3, 4, 3}) {
    SCOPED_TRACE(seed);
    Schema::RandomChoices rng(seed);
    Schema::NodeChange change;
#define TOVRA_NODE_FIELD(number, Kind, ValueType)                                         \
  if (FieldKind::Kind >= FieldKind::Object && FieldKind::Kind != FieldKind::BasicArray) { \
    change.setAny(number, sampleValue<ValueType>(FieldKind::Kind, rng));                  \
  }
#include "schema_gen/pool_lists.inc"
    kiwi::ByteBuffer out;
    ASSERT_TRUE(change.encode(out));
    auto decode = [&](bool throughConvert) {
      pools->setTimingEnabled(throughConvert);
      Schema::NodeChange decoded;
      kiwi::ByteBuffer in(out.data(), out.size());
      EXPECT_TRUE(decoded.decode(in, nullptr));
      pools->setTimingEnabled(false);
      return decoded.fields();
    };
    // Alternate which path meets the values first.
    bool convertFirst = seed % 2 == 0;
    auto first = decode(convertFirst);
    uint64_t size = stored();
    auto second = decode(!convertFirst);
    EXPECT_EQ(stored(), size);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].field, second[i].field);
      EXPECT_EQ(first[i].value, second[i].value) << "field " << first[i].field;
    }
  }
  EXPECT_FALSE(pools->convertTimings().empty());
  entity::publishEntityPools(nullptr);
}

TEST(NodeChangePoolsTest, PublishingOnceAndReplacingMovesTheHook) {
  auto first = entity::obtainGlobalEntityPools();
  ASSERT_TRUE(first);
  EXPECT_EQ(entity::obtainGlobalEntityPools(), first);
  EXPECT_EQ(Schema::nodeValuePools(), first.get());
  uint32_t generation = entity::globalEntityPoolsGeneration();
  auto fresh = std::make_shared<entity::EntityPools>();
  entity::publishEntityPools(fresh);
  EXPECT_EQ(Schema::nodeValuePools(), fresh.get());
  EXPECT_EQ(entity::globalEntityPools(), fresh);
  EXPECT_GT(entity::globalEntityPoolsGeneration(), generation);
  entity::publishEntityPools(nullptr);
  EXPECT_EQ(Schema::nodeValuePools(), nullptr);
  EXPECT_FALSE(entity::globalEntityPools());
}

}  // namespace
