// Identifier texts from the page: the strict chain parser, the single-GUID parser, printing, and
// the conversions between identifiers, GUID lists and GUID paths.
#include "entity/src/utils/node_id_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/pools/entity_pools.h"
#include "foundation/tests/log_capture.h"

namespace {

using entity::convertNodeId;

std::shared_ptr<Schema::GUID> guid(uint32_t s, uint32_t l) {
  return std::make_shared<Schema::GUID>(entity::makeGuid(s, l));
}

TEST(NodeIdConvertTest, InvalidTextsGiveTheNullGuidAndALogLine) {
  const auto nullRecord = convertNodeId("4294967295:4294967295")->record();
  const std::vector<std::string> invalid = {
      "",     ";1:2", "1:2;", "1:2;;3:4", " 1:2", "1:2 ",         "+1:2",
      "-1:2", "1:",   ":2",   "1:2:3",    "a:1",  "4294967296:1", "1:99999999999999999999"};
  for (const std::string& text : invalid) {
    foundation::testing::LogCapture log;
    auto id = convertNodeId(text);
    ASSERT_NE(id, nullptr) << text;
    EXPECT_EQ(id->record(), nullRecord) << text;
    EXPECT_EQ(log.count("node_id is invalid: " + text), 1) << text;
  }
}

TEST(NodeIdConvertTest, ValidTextsRoundTrip) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {{"007:1", "7:1"},
                                   {"1:2;3:4", "1:2;3:4"},
                                   {"4294967295:0;0:4294967295", "4294967295:0;0:4294967295"},
                                   {"1:2;3:4;5:6;7:8;9:10;11:12;13:14;15:16;17:18;19:20",
                                    "1:2;3:4;5:6;7:8;9:10;11:12;13:14;15:16;17:18;19:20"}};
  for (const Case& c : cases) {
    auto id = convertNodeId(c.text);
    EXPECT_EQ(entity::nodeIdToString(id), c.printed);
    EXPECT_EQ(convertNodeId(c.text)->record(), id->record());
  }
  auto two = convertNodeId("1:2;3:4");
  EXPECT_EQ(two->guid().localNumber(), 2u);
  auto path = entity::node_id_path_of(*two);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->nodeIds()->size(), 1u);
  EXPECT_EQ((*path->nodeIds())[0]->sessionNumber(), 3u);
  EXPECT_EQ(entity::node_id_to_guid_path(*two)->nodeIds()->size(), 2u);
  EXPECT_EQ(entity::node_id_path_of(*convertNodeId("5:7")), nullptr);
  EXPECT_EQ(entity::node_id_to_guid_path(*convertNodeId("5:7"))->nodeIds()->size(), 1u);
  EXPECT_EQ(entity::node_id_from_guid_path({guid(1, 2), guid(3, 4)})->record(), two->record());
  EXPECT_EQ(entity::node_id_to_guids(two).size(), 2u);
  EXPECT_TRUE(entity::node_id_to_guids(nullptr).empty());

  auto ids = entity::convertNodeIds({"1:2", "x", "1:2;3:4"});
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[1]->record(), convertNodeId("x")->record());
  EXPECT_EQ(ids[2]->record(), two->record());
}

TEST(NodeIdConvertTest, SingleGuids) {
  auto g = entity::parseGuid("12:34");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(entity::formatGuid(*g), "12:34");
  // Numbers of 2^31 and more are read as unsigned; beyond 32 bits the text is refused.
  auto big = entity::parseGuid("2147483648:4294967295");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->sessionNumber(), 2147483648u);
  EXPECT_EQ(big->localNumber(), 4294967295u);
  for (const std::string text : {"12:34;5:6", "12:", ":5", "", "1 :2", "4294967296:1", "1:10000000000"}) {
    foundation::testing::LogCapture log;
    EXPECT_EQ(entity::parseGuid(text), nullptr) << text;
    EXPECT_EQ(log.count("guid_id is invalid: " + text), 1) << text;
  }
}

TEST(NodeIdConvertTest, PrintingJoiningAndPrefixes) {
  EXPECT_EQ(entity::nodeIdToString(nullptr), "0:0");
  EXPECT_EQ(entity::nodeIdToString(std::make_shared<const entity::NodeId>(nullptr)), "nullptr");

  auto a = convertNodeId("1:2"), b = convertNodeId("3:4;5:6");
  EXPECT_EQ(entity::nodeIdToString(entity::concat_node_id(a, b)), "1:2;3:4;5:6");
  EXPECT_EQ(entity::concat_node_id(nullptr, b), b);
  EXPECT_EQ(entity::concat_node_id(a, nullptr), a);

  const entity::NodeIdPtr none;
  struct Case {
    entity::NodeIdPtr x, y;
    bool prefix;
  };
  const std::vector<Case> cases = {
      {none, none, true},
      {none, convertNodeId("1:2"), false},
      {convertNodeId("1:2"), none, true},
      {convertNodeId("1:2"), convertNodeId("1:2"), true},
      {convertNodeId("1:2"), convertNodeId("1:2;3:4"), true},
      {convertNodeId("1:2;3:4"), convertNodeId("1:2"), false},
      {convertNodeId("1:2"), convertNodeId("1:3"), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(entity::node_id_is_prefix_of(cases[i].x, cases[i].y), cases[i].prefix) << i;
  }

  EXPECT_TRUE(dataproc::is_null_guid(nullptr));
  EXPECT_TRUE(dataproc::is_null_guid(guid(4294967295u, 4294967295u)));
  EXPECT_FALSE(dataproc::is_null_guid(guid(0, 0)));

  struct Counter {
    uint32_t n = 0;
    Schema::GUID generateGUID() { return entity::makeGuid(9, ++n); }
  } counter;
  EXPECT_EQ(entity::nodeIdToString(entity::generate_node_id(counter)), "9:1");

  entity::publishEntityPools(std::make_shared<entity::EntityPools>());
  auto property = std::make_shared<entity::SharedProperty>();
  property->set(4, 4);
  property->setGuid(convertNodeId("1:2;3:4"));
  auto named = entity::create_typed_node(property);
  auto nameless = std::make_shared<entity::SharedProperty>();
  nameless->set(4, 4);
  EXPECT_EQ(entity::nodeIdStringsOfNodes({named, nullptr, entity::create_typed_node(nameless)}),
            (std::vector<std::string>{"1:2;3:4", "0:0", "0:0"}));
  entity::NodeIdSet set{a, nullptr};
  auto texts = entity::nodeIdStringsOfSet(set);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"0:0", "1:2"}));
  entity::publishEntityPools(nullptr);
}

}  // namespace
