#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/data.h"

namespace vexa::testing {

inline std::string codecFixture(const std::string& name) {
  return std::string(TOVRA_TEST_DIR) + "/data/codec/" + name;
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::shared_ptr<Data> fixtureData(const std::string& name) {
  auto bytes = readFileBytes(codecFixture(name));
  return Data::MakeWithCopy(bytes.data(), bytes.size());
}

inline std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vexa_codec_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

inline void writeFileBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns its exit status and standard output.
inline int runTool(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WEXITSTATUS(status);
}

// Largest per-channel difference between two equally sized byte buffers.
inline int maxDifference(const uint8_t* a, const uint8_t* b, size_t size) {
  int worst = 0;
  for (size_t i = 0; i < size; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace vexa::testing
