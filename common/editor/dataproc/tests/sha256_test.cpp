// SHA-256 against the standard's vectors and Python's hashlib on random inputs.
#include "dataproc/src/utils/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Sha256Test, StandardVectors) {
  EXPECT_EQ(dataproc::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(dataproc::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(dataproc::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256Test, RandomInputsAgreeWithHashlib) {
  // Lengths around the block and padding edges, then random ones.
  std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000};
  std::mt19937 rng(256);
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 5000);
  const std::string dir = std::string(TOVRA_BINARY_DIR) + "/sha256_cases";
  std::string script =
      "import hashlib,sys\nfor p in sys.argv[1:]:\n print(hashlib.sha256(open(p,'rb').read()).hexdigest())\n";
  std::system(("mkdir -p " + dir).c_str());
  std::vector<std::string> expected;
  std::string args;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string bytes(lengths[i], '\0');
    for (char& c : bytes) c = char(rng());
    const std::string path = dir + "/" + std::to_string(i);
    std::ofstream(path, std::ios::binary) << bytes;
    expected.push_back(dataproc::sha256_hex(bytes));
    // The portable compression gives the same digest as the one the machine chose.
    EXPECT_EQ(dataproc::detail::sha256With(bytes.data(), bytes.size(), false),
              dataproc::sha256(bytes.data(), bytes.size()));
    args += " " + path;
  }
  FILE* p = popen(("python3 -c \"" + script + "\"" + args).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[128];
  for (size_t i = 0; i < lengths.size(); ++i) {
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    EXPECT_EQ(std::string(line, 64), expected[i]) << "length " << lengths[i];
  }
  EXPECT_EQ(pclose(p), 0);
}

}  // namespace
