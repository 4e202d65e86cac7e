// GUIDs of new nodes: a count within each session, restarted when the session changes.
#include "dataproc/src/tree/guid_generator.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

std::pair<uint32_t, uint32_t> parts(const Schema::GUID& g) {
  return {g.sessionNumber(), g.localNumber()};
}

TEST(GuidGeneratorTest, CountsWithinASession) {
  dataproc::GUIDGenerator gen;
  EXPECT_EQ(gen.sessionID(), 1u);
  EXPECT_EQ(parts(gen.generateGUID()), std::make_pair(1u, 1u));
  EXPECT_EQ(parts(gen.generateGUID()), std::make_pair(1u, 2u));
  gen.onSessionChanged(0);  // ignored
  gen.onSessionChanged(1);  // the same session: the count runs on
  EXPECT_EQ(parts(gen.generateGUID()), std::make_pair(1u, 3u));
  gen.onSessionChanged(7);
  EXPECT_EQ(parts(gen.generateGUID()), std::make_pair(7u, 1u));
}

TEST(GuidGeneratorTest, ThreadsNeverShareALocalNumber) {
  dataproc::GUIDGenerator gen;
  std::vector<std::vector<uint32_t>> got(8);
  std::vector<std::thread> threads;
  for (auto& out : got) {
    threads.emplace_back([&gen, &out] {
      for (int i = 0; i < 5000; ++i) out.push_back(gen.generateGUID().localNumber());
    });
  }
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 40000u);
  EXPECT_EQ(*all.rbegin(), 40000u);
}

}  // namespace
