#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema_gen/schema.h"

namespace Schema {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes encoded(const T& value) {
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(value.encode(bb));
  return {bb.data(), bb.data() + bb.size()};
}

template <class T>
bool decodeInto(T& value, const Bytes& bytes, const BinarySchema* schema = nullptr) {
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  return value.decode(bb, schema);
}

TEST(GeneratedMessageTest, FreshMessageIsOneZeroByte) {
  Scalars s;
  EXPECT_EQ(encoded(s), Bytes{0x00});
  EXPECT_EQ(s.flag(), nullptr);
  EXPECT_EQ(s.guid(), nullptr);
  Scalars d;
  EXPECT_TRUE(decodeInto(d, {0x00}));
  EXPECT_EQ(encoded(d), Bytes{0x00});
  EXPECT_FALSE(decodeInto(d, {}));
}

}  // namespace
}  // namespace Schema
