#include "vexa/src/core/data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vexa {
namespace {

struct ReleaseRecord {
  int calls = 0;
  const void* bytes = nullptr;
};

void recordRelease(const void* bytes, void* context) {
  auto* record = static_cast<ReleaseRecord*>(context);
  ++record->calls;
  record->bytes = bytes;
}

TEST(DataTest, EmptyIsSharedAndZeroLengthFactoriesReturnIt) {
  auto empty = Data::MakeEmpty();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->data(), nullptr);
  EXPECT_EQ(Data::MakeEmpty().get(), empty.get());
  EXPECT_EQ(Data::MakeWithCopy("abc", 0).get(), empty.get());
  EXPECT_EQ(Data::MakeWithoutCopy("abc", 0).get(), empty.get());
  ReleaseRecord record;
  EXPECT_EQ(Data::MakeAdopted("abc", 0, recordRelease, &record).get(), empty.get());
  EXPECT_EQ(record.calls, 0);
}

TEST(DataTest, AdoptedReleasesOnceWhenLastHolderGoes) {
  static const char kBytes[] = "hello";
  ReleaseRecord record;
  {
    auto data = Data::MakeAdopted(kBytes, 5, recordRelease, &record);
    auto copy = data;
    data.reset();
    EXPECT_EQ(record.calls, 0);
    EXPECT_EQ(copy->size(), 5u);
  }
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.bytes, kBytes);
}

TEST(DataTest, CopyOwnsPrivateBytes) {
  char source[] = "bytes";
  auto data = Data::MakeWithCopy(source, 5);
  source[0] = 'X';
  ASSERT_EQ(data->size(), 5u);
  EXPECT_EQ(std::memcmp(data->data(), "bytes", 5), 0);
  EXPECT_NE(data->data(), static_cast<const void*>(source));
}

TEST(DataTest, MakeFromFile) {
  std::string path = std::string(TOVRA_BINARY_DIR) + "/vexa_data_test.bin";
  std::string emptyPath = std::string(TOVRA_BINARY_DIR) + "/vexa_data_test_empty.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("0123456789", 1, 10, f);
  std::fclose(f);
  std::fclose(std::fopen(emptyPath.c_str(), "wb"));

  auto data = Data::MakeFromFile(path);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size(), 10u);
  EXPECT_EQ(std::memcmp(data->data(), "0123456789", 10), 0);
  EXPECT_EQ(Data::MakeFromFile(""), nullptr);
  EXPECT_EQ(Data::MakeFromFile(emptyPath), nullptr);
  EXPECT_EQ(Data::MakeFromFile(path + ".missing"), nullptr);
  std::remove(path.c_str());
  std::remove(emptyPath.c_str());
}

}  // namespace
}  // namespace vexa
