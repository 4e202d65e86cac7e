// Field names by number, against the node change fields of the document schema.
#include "entity/src/property/field_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tests/log_capture.h"
#include "schema/src/node_change.h"

namespace {

using entity::FieldIndex;

bool isNamed(uint32_t n) {
  return (n >= 1 && n <= 397) || n == 419 || n == 426;
}

TEST(FieldIndexTest, NamesMatchTheSchemaAndOthersAreDecimal) {
  int named = 0;
  for (uint32_t n = 1; n <= Schema::kNodeFieldCount; ++n) {
    const std::string schemaName = Schema::kNodeFields[n].name;
    if (isNamed(n)) {
      ++named;
      EXPECT_EQ(FieldIndex(int32_t(n)), schemaName) << n;
    } else {
      EXPECT_EQ(FieldIndex(int32_t(n)), std::to_string(n)) << n;
    }
  }
  EXPECT_EQ(named, 399);
}

TEST(FieldIndexTest, UnnamedNumbersWarnEveryTime) {
  foundation::testing::LogCapture log;
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {398, "398"}, {0, "0"}, {-5, "-5"}, {10000, "10000"}, {428, "428"}};
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(FieldIndex(n), text);
    EXPECT_EQ(log.count("FieldIndex " + text + " not supported!"), 1) << n;
  }
  FieldIndex(398);
  EXPECT_EQ(log.count("FieldIndex 398 not supported!"), 2);
  EXPECT_EQ(FieldIndex(333), "tevixSuperSecretNodeField");
  EXPECT_EQ(log.texts().size(), 6u);
}

TEST(FieldIndexTest, ConcurrentFirstCallsSeeTheWholeTable) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (uint32_t n = 1; n <= 397; ++n) wrong[t] += FieldIndex(int32_t(n)) != Schema::kNodeFields[n].name;
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
