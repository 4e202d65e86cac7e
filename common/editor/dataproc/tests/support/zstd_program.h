#pragma once

// Frames made by the zstd program for tests; its output is the reference for every decompression.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dataproc::testing {

using Bytes = std::vector<uint8_t>;

inline std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "/zstd_program_" + std::to_string(::getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the zstd program with `args` over `input` and returns what it wrote. Without `ok` a
// failure of the program fails the test.
inline Bytes runZstd(const std::string& args, const Bytes& input, bool* ok = nullptr) {
  std::string in = tempPath("in"), out = tempPath("out");
  writeFile(in, input);
  std::remove(out.c_str());
  int rc = std::system(("zstd -q -f " + args + " -o " + out + " " + in + " 2>/dev/null").c_str());
  if (ok) {
    *ok = rc == 0;
  } else {
    EXPECT_EQ(rc, 0) << args;
  }
  Bytes result = readFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return result;
}

// One frame at level 3, declaring its content size or not.
inline Bytes compress(const Bytes& plain, bool declareSize = true) {
  return runZstd(declareSize ? "-3" : "-3 --no-content-size", plain);
}

}  // namespace dataproc::testing
