#include "liblyr/src/data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Counts array deallocations of one watched pointer.
void* gWatched = nullptr;
int gWatchedFrees = 0;

}  // namespace

void operator delete[](void* p) noexcept {
  if (p && p == gWatched) ++gWatchedFrees;
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete[](p);
}
void* operator new[](std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

namespace lyrx {
namespace {

TEST(DataTest, NullOrEmptyGivesNull) {
  EXPECT_EQ(Data::MakeAdopted(nullptr, 10), nullptr);
  auto* bytes = new uint8_t[4];
  EXPECT_EQ(Data::MakeAdopted(bytes, 0), nullptr);
  delete[] bytes;  // still the caller's
}

TEST(DataTest, AdoptsWithoutCopyAndFreesOnce) {
  auto* bytes = new uint8_t[3]{1, 2, 3};
  gWatched = bytes;
  gWatchedFrees = 0;
  {
    std::shared_ptr<Data> data = Data::MakeAdopted(bytes, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes(), bytes);
    EXPECT_EQ(data->size(), 3u);
    std::shared_ptr<Data> copy = data;
    data.reset();
    EXPECT_EQ(gWatchedFrees, 0);
    EXPECT_EQ(copy->bytes()[2], 3);
  }
  EXPECT_EQ(gWatchedFrees, 1);
  gWatched = nullptr;
}

}  // namespace
}  // namespace lyrx
