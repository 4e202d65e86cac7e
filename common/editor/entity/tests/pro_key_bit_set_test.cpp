// Field-number sets and the key groups of shared styles.
#include "entity/src/property/pro_key_bit_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using entity::ProKeyBitSet;

TEST(ProKeyBitSetTest, MapsNumbersToBitsAndWalksThemInOrder) {
  ProKeyBitSet set{0, 1, 427, 428, 9999, 10000, 10007, 10008, 1};
  const auto& w = set.words();
  EXPECT_EQ(w[0], uint64_t(1) << 1);
  EXPECT_EQ(w[6], uint64_t(1) << (427 - 384));
  EXPECT_EQ(w[7], (uint64_t(1) << (480 - 448)) | (uint64_t(1) << (487 - 448)));
  for (int i : {1, 2, 3, 4, 5}) EXPECT_EQ(w[i], 0u);
  EXPECT_EQ(set.fields(), (std::vector<uint32_t>{1, 427, 10000, 10007}));
  for (uint32_t absent : {0u, 428u, 9999u, 10008u}) EXPECT_FALSE(set.test(absent)) << absent;

  std::vector<uint32_t> seen;
  set.forEach([&](uint32_t f) {
    seen.push_back(f);
    return f < 427;
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 427}));

  EXPECT_TRUE(ProKeyBitSet{}.empty());
  EXPECT_TRUE(ProKeyBitSet{}.fields().empty());
  EXPECT_EQ((ProKeyBitSet{3} | ProKeyBitSet{10001}).fields(), (std::vector<uint32_t>{3, 10001}));
}

TEST(ProKeyBitSetTest, StyleGroups) {
  EXPECT_EQ(entity::textStyleKeys().fields(), (std::vector<uint32_t>{44, 45, 46, 47, 48, 49, 50, 178}));
  EXPECT_EQ(entity::styleValueKeys(2).fields(), std::vector<uint32_t>{21});
  EXPECT_EQ(entity::styleTargetKeys(2).fields(), std::vector<uint32_t>{22});
  EXPECT_TRUE(entity::styleValueKeys(5).empty());
  EXPECT_TRUE(entity::styleTargetKeys(7).empty());
  EXPECT_EQ(entity::styleTypesInOrder(), (std::vector<uint32_t>{1, 2, 4, 3, 6}));

  struct Case {
    ProKeyBitSet keys;
    std::vector<bool> touches;  // style types 1..6
  };
  const std::vector<Case> cases = {
      {{22}, {false, false, false, false, false, false}},
      {{21}, {true, true, false, false, false, false}},
      {{178}, {false, false, true, false, false, false}},
      {{24, 100}, {false, false, false, true, false, true}},
  };
  for (const Case& c : cases) {
    for (uint32_t type = 1; type <= 6; ++type) {
      EXPECT_EQ(entity::styleTouchesKeys(c.keys, type), c.touches[type - 1]) << type;
    }
  }
}

}  // namespace
