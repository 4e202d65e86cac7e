#include "vexa/src/core/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "vexa/src/core/data.h"

namespace vexa {
namespace {

std::string writeTempFile(const std::string& name, const std::string& content) {
  const auto path =
      std::filesystem::temp_directory_path() / ("vexa_stream_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

TEST(StreamTest, Protocols) {
  EXPECT_EQ(Stream::GetProtocol("ab"), "");
  EXPECT_EQ(Stream::GetProtocol("x://y"), "x://");
  EXPECT_EQ(Stream::GetProtocol("asset://a/b://c"), "asset://");
  EXPECT_EQ(Stream::GetProtocol("/tmp/file.png"), "");
}

TEST(StreamTest, FileOpeningFailures) {
  EXPECT_EQ(Stream::MakeFromFile(""), nullptr);
  EXPECT_EQ(Stream::MakeFromFile("/nonexistent/vexa/file"), nullptr);
  EXPECT_EQ(Stream::MakeFromFile(writeTempFile("empty", "")), nullptr);
  // A path with a protocol but no registered factory is opened from the file system.
  EXPECT_EQ(Stream::MakeFromFile("nothing://here"), nullptr);
}

TEST(StreamTest, FileStreamReadsAndSeeks) {
  auto stream = Stream::MakeFromFile(writeTempFile("ten", "0123456789"));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->size(), 10u);
  EXPECT_EQ(stream->getMemoryBase(), nullptr);
  char buffer[16] = {};
  EXPECT_TRUE(stream->seek(7));
  EXPECT_EQ(stream->read(buffer, 8), 3u);  // short at the end
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_TRUE(stream->rewind());
  EXPECT_TRUE(stream->move(2));
  EXPECT_EQ(stream->read(nullptr, 3), 3u);  // skipped
  EXPECT_EQ(stream->read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "56");
}

TEST(StreamTest, MemoryStreamClampsItsOffset) {
  auto data = Data::MakeWithCopy("0123456789", 10);
  EXPECT_EQ(Stream::MakeFromData(nullptr), nullptr);
  auto owned = Stream::MakeFromData(data);
  auto* stream = static_cast<MemoryStream*>(owned.get());
  EXPECT_EQ(stream->getMemoryBase(), data->data());
  char buffer[8] = {};
  EXPECT_TRUE(stream->seek(25));
  EXPECT_EQ(stream->position(), 10u);
  EXPECT_EQ(stream->read(buffer, 4), 0u);
  EXPECT_TRUE(stream->rewind());
  EXPECT_EQ(stream->read(nullptr, 4), 4u);
  EXPECT_EQ(stream->position(), 4u);
  EXPECT_TRUE(stream->move(-2));
  EXPECT_EQ(stream->read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // Moving back past the start stops at the start instead of wrapping to the end.
  EXPECT_TRUE(stream->move(-100));
  EXPECT_EQ(stream->position(), 0u);
}

}  // namespace
}  // namespace vexa
