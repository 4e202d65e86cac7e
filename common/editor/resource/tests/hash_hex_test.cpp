#include "resource/src/hash_hex.h"

#include <gtest/gtest.h>

namespace resource {
namespace {

TEST(HashHexTest, FortyDigitsGiveTwentyBytes) {
  const auto bytes = hash_from_hex("00ff10Aa" + std::string(32, '7'));
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0x10);
  EXPECT_EQ(bytes[3], 0xAA);
  EXPECT_EQ(bytes[19], 0x77);
  for (const std::string& bad :
       {std::string(39, 'a'), std::string(41, 'a'), std::string(), std::string(39, 'a') + "g"}) {
    EXPECT_TRUE(hash_from_hex(bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace resource
