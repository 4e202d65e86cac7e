#include "cef_view/osr/win/bytes_write_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace cefview {
namespace {

int64_t capacityOf(BytesWriteHandler& handler) {
  const int64_t saved = handler.Tell();
  handler.Seek(0, SEEK_END);
  const int64_t capacity = handler.Tell();
  handler.Seek(saved, SEEK_SET);
  return capacity;
}

std::string contents(BytesWriteHandler& handler) {
  return std::string(static_cast<const char*>(handler.GetData()), static_cast<size_t>(handler.GetDataSize()));
}

TEST(BytesWriteHandlerTest, GrowsBeforeAWriteReachesTheCapacity) {
  struct Case {
    size_t growth;
    std::vector<size_t> writes;
    int64_t capacity;
  };
  const Case cases[] = {
      {100, {99}, 100},     {100, {100}, 200},  // ending exactly at the capacity grows
      {100, {60, 39}, 100}, {100, {60, 40}, 200}, {10, {1000}, 1010}, {10, {5, 1000, 1}, 1010}, {0, {3}, 3},
  };
  for (const Case& c : cases) {
    CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(c.growth);
    std::string expected;
    for (size_t bytes : c.writes) {
      std::string chunk(bytes, static_cast<char>('a' + expected.size() % 26));
      EXPECT_EQ(handler->Write(chunk.data(), 1, bytes), bytes);
      expected += chunk;
    }
    EXPECT_EQ(capacityOf(*handler), c.capacity) << c.growth;
    EXPECT_EQ(contents(*handler), expected) << c.growth;
  }
}

TEST(BytesWriteHandlerTest, WritesCountElementsAndOverwriteAfterSeeking) {
  CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(8);
  CefRefPtr<CefStreamWriter> writer = CefStreamWriter::CreateForHandler(handler.get());
  const uint32_t words[] = {1, 2, 3};
  EXPECT_EQ(writer->Write(words, sizeof(uint32_t), 3), 3u);
  EXPECT_EQ(writer->Tell(), 12);
  EXPECT_EQ(writer->Seek(4, SEEK_SET), 0);
  const uint32_t nine = 9;
  EXPECT_EQ(writer->Write(&nine, sizeof nine, 1), 1u);
  EXPECT_EQ(handler->GetDataSize(), 8);  // the offset is what counts as written
  EXPECT_EQ(static_cast<const uint32_t*>(handler->GetData())[1], 9u);
  EXPECT_EQ(writer->Flush(), 0);
  EXPECT_FALSE(writer->MayBlock());
}

TEST(BytesWriteHandlerTest, SeekBoundsFollowTheCapacity) {
  struct Case {
    int64_t start;
    int64_t offset;
    int whence;
    int result;
    int64_t position;
  };
  // Capacity 100, nothing written.
  const Case cases[] = {
      {0, 100, SEEK_SET, 0, 100},        {0, 101, SEEK_SET, -1, 0},         {7, -1, SEEK_SET, -1, 7},
      {10, -5, SEEK_END, 0, 95},         {10, 5, SEEK_END, 0, 95},          {10, 101, SEEK_END, -1, 10},
      {10, -100, SEEK_END, 0, 0},        {10, 90, SEEK_CUR, 0, 100},        {10, 91, SEEK_CUR, -1, 10},
      {10, -10, SEEK_CUR, 0, 0},         {10, -11, SEEK_CUR, -1, 10},       {10, 0, 3, -1, 10},
      {10, INT64_MIN, SEEK_END, -1, 10}, {10, INT64_MAX, SEEK_CUR, -1, 10}, {10, INT64_MIN, SEEK_CUR, -1, 10},
  };
  for (const Case& c : cases) {
    CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(100);
    ASSERT_EQ(handler->Seek(c.start, SEEK_SET), 0);
    EXPECT_EQ(handler->Seek(c.offset, c.whence), c.result) << c.start << " " << c.offset << " " << c.whence;
    EXPECT_EQ(handler->Tell(), c.position) << c.start << " " << c.offset << " " << c.whence;
  }
}

TEST(BytesWriteHandlerTest, FailedGrowthKeepsTheData) {
  CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(16);
  ASSERT_EQ(handler->Write("kept", 1, 4), 4u);
  const char byte = 'x';
  // Far more than any allocator grants (AddressSanitizer stops the program on such a request
  // unless allowed to fail it), and a product that does not fit in size_t.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(handler->Write(&byte, size_t{1} << 62, 1), 0u);
#endif
  EXPECT_EQ(handler->Write(&byte, SIZE_MAX / 2, 3), 0u);
  EXPECT_EQ(contents(*handler), "kept");
  EXPECT_EQ(capacityOf(*handler), 16);
}

TEST(BytesWriteHandlerTest, WritersOnSeveralThreads) {
  CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(7);
  constexpr int kThreads = 4;
  constexpr int kWrites = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&handler, t] {
      const char chunk[3] = {static_cast<char>('a' + t), static_cast<char>('a' + t),
                             static_cast<char>('a' + t)};
      for (int i = 0; i < kWrites; ++i) handler->Write(chunk, 1, 3);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string all = contents(*handler);
  ASSERT_EQ(all.size(), size_t{kThreads * kWrites * 3});
  for (size_t i = 0; i < all.size(); i += 3) {
    EXPECT_TRUE(all[i] == all[i + 1] && all[i] == all[i + 2]) << i;  // writes never interleave
  }
}

}  // namespace
}  // namespace cefview
