#include "vexa/src/core/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa {
namespace {

TEST(UTFTest, CountsCodePoints) {
  const struct {
    std::string bytes;
    int expected;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9"
       "A",
       2},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", 2},
      {"\xC0\x80", -1},          // lead byte below 0xC2
      {"\xF5\x80\x80\x80", -1},  // lead byte past 0xF4
      {"\x80", -1},              // a lone continuation byte
      {"\xE2\x82", -1},          // cut off by the end
      {"\xE2\x41\x82", -1},      // continuation byte outside 0x80-0xBF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF::CountUTF8(c.bytes.data(), static_cast<ptrdiff_t>(c.bytes.size())), c.expected)
        << "bytes of length " << c.bytes.size();
  }
  EXPECT_EQ(UTF::CountUTF8(nullptr, 3), -1);
  EXPECT_EQ(UTF::CountUTF8("abc", -2), 0);
}

// Every encoded code point decodes back to itself and counts as one.
TEST(UTFTest, EncodesEveryScalarValue) {
  for (uint32_t cp = 0; cp < 0x110000; cp += (cp < 0x1000 ? 1 : 37)) {
    std::string utf8 = UTF::ToUTF8(cp);
    ASSERT_FALSE(utf8.empty());
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      EXPECT_EQ(utf8.size(), 3u);
      continue;
    }
    const char* cursor = utf8.data();
    ASSERT_EQ(UTF::NextUTF8(&cursor, utf8.data() + utf8.size()), static_cast<int32_t>(cp));
    EXPECT_EQ(cursor, utf8.data() + utf8.size());
    EXPECT_EQ(UTF::CountUTF8(utf8.data(), static_cast<ptrdiff_t>(utf8.size())), 1);
    std::u16string utf16 = UTF::ToUTF16(cp);
    if (cp < 0x10000) {
      ASSERT_EQ(utf16.size(), 1u);
      EXPECT_EQ(utf16[0], cp);
    } else {
      ASSERT_EQ(utf16.size(), 2u);
      EXPECT_EQ(0x10000 + ((utf16[0] - 0xD800u) << 10) + (utf16[1] - 0xDC00u), cp);
    }
  }
  EXPECT_EQ(UTF::ToUTF16(0x1F600), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(UTF::ToUTF8(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_TRUE(UTF::ToUTF8(0x110000).empty());
  EXPECT_TRUE(UTF::ToUTF16(0x110000).empty());
}

}  // namespace
}  // namespace vexa
