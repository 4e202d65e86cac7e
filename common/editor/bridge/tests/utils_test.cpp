#include "bridge/include/bridge/base/utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/utils/node_id_convert.h"

namespace bridge {
namespace {

using dataproc::testing::kSession;
using dataproc::testing::TreeFixture;

class LastLine : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { text = std::string(entry.text_message()); }
  std::string text;
};

std::string idText(uint32_t local) {
  return std::to_string(kSession) + ":" + std::to_string(local);
}

// Document 1 > page 2 > frame 3 (a, b, c: rectangles 4, 5, 6; 5 holds 7 at bb).
class UtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.add(1, 1);
    page_ = f_.add(2, 2, 1, "a");
    frame_ = f_.add(3, 4, 2, "a");
    a_ = f_.add(4, 10, 3, "a");
    b_ = f_.add(5, 10, 3, "b");
    c_ = f_.add(6, 10, 3, "c");
    inner_ = f_.add(7, 10, 5, "bb");
    absl::AddLogSink(&log_);
  }
  void TearDown() override { absl::RemoveLogSink(&log_); }

  TreeFixture f_;
  dataproc::NodePtr page_, frame_, a_, b_, c_, inner_;
  LastLine log_;
};

TEST_F(UtilsTest, ChildIndexBetweenNeighbours) {
  using Id = std::optional<std::string>;
  struct Case {
    Id left, right;
    std::optional<int64_t> index;
  };
  const Case cases[] = {
      {idText(5), std::nullopt, 2},
      {std::nullopt, idText(5), 1},
      {idText(4), idText(6), 1},  // the left neighbour wins
      {idText(6), std::nullopt, 3},
      {std::nullopt, idText(4), 0},
      {std::nullopt, std::nullopt, std::nullopt},
      {"99:99", std::nullopt, std::nullopt},    // names no node: no position
      {idText(7), std::nullopt, std::nullopt},  // its position is not among the siblings
  };
  for (const Case& c : cases) {
    EXPECT_EQ(childIndexBetween(*f_.tree, frame_, c.left, c.right), c.index)
        << c.left.value_or("-") << " " << c.right.value_or("-");
  }
  // A parent without children takes the new node first, whatever the ids.
  EXPECT_EQ(childIndexBetween(*f_.tree, inner_, std::nullopt, std::nullopt), 0);
}

TEST_F(UtilsTest, SiblingIndexLogsWhatItCannotPlace) {
  const dataproc::NodeList children = {a_, b_, c_};
  EXPECT_EQ(formatSiblingPositions(children), "[a, b, c]");
  EXPECT_EQ(siblingIndexByPosition(children, std::string("bb"), std::nullopt), std::nullopt);
  EXPECT_EQ(log_.text, "left node not found in siblings, left: bb, sibling positions: [a, b, c]");
  EXPECT_EQ(siblingIndexByPosition(children, std::nullopt, std::string("0")), std::nullopt);
  EXPECT_EQ(log_.text, "right node not found in siblings, right: 0, sibling positions: [a, b, c]");
  EXPECT_EQ(siblingIndexByPosition(children, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(log_.text, "left and right are both null");
  EXPECT_EQ(siblingIndexByPosition({}, std::nullopt, std::nullopt), 0);
}

TEST_F(UtilsTest, SortInTreeOrderDropsAdjacentRepeatsOnly) {
  EXPECT_EQ(sortInTreeOrder(*f_.tree, {b_, b_, a_}), (dataproc::NodeList{a_, b_}));
  EXPECT_EQ(sortInTreeOrder(*f_.tree, {b_, a_, b_}), (dataproc::NodeList{a_, b_, b_}));
  EXPECT_EQ(sortInTreeOrder(*f_.tree, {c_, inner_, frame_, b_}),
            (dataproc::NodeList{frame_, b_, inner_, c_}));
}

TEST_F(UtilsTest, FilterSceneNodeIdsKeepsExistingSceneNodes) {
  EXPECT_EQ(filterSceneNodeIds(*f_.tree, {idText(2), idText(4), "99:1", "garbage", idText(3)}),
            (std::vector<std::string>{idText(4), idText(3)}));
}

TEST_F(UtilsTest, ExportItemsAdoptTheirBlocks) {
  auto table = BridgeAdapter::instance()->bufferTable();
  auto result = std::make_shared<ExportResult>();
  result->data = std::malloc(6);
  std::memcpy(result->data, "abcdef", 6);
  result->size = 6;
  result->width = 30;
  result->height = 20;
  result->format = "PNG";
  result->name = "frame";
  void* block = result->data;
  auto empty = std::make_shared<ExportResult>();
  const auto items = toExportDataItems({nullptr, empty, result});
  ASSERT_EQ(items.size(), 1u);
  const uint32_t handle = *items[0]->dataHandle();
  EXPECT_EQ(table->get(handle), block);
  EXPECT_EQ(result->data, nullptr);  // the table owns the block, the item no longer frees it
  EXPECT_EQ(table->size(handle), 6u);
  EXPECT_EQ(items[0]->size()->x(), 30.f);
  EXPECT_EQ(items[0]->size()->y(), 20.f);
  EXPECT_EQ(*items[0]->format(), "PNG");
  EXPECT_EQ(*items[0]->name(), "frame");
  table->free(handle);
}

TEST_F(UtilsTest, TitleEditEventMapsPointAndSize) {
  TitleEditRecord record;
  record.node = frame_;
  record.x = 1;
  record.y = 1;
  record.width = 5;
  record.height = 5;
  record.transform = vexa::Matrix::MakeAll(2, 0, 10, 0, 2, 0, 0, 0, 1);
  record.value5 = 4;
  record.value7 = 0.5f;
  const auto event = toTitleEditEvent(record);
  EXPECT_EQ(event->position()->x(), 12.f);
  EXPECT_EQ(event->position()->y(), 2.f);
  EXPECT_EQ(event->endPosition()->x(), 10.f);
  EXPECT_EQ(event->endPosition()->y(), 10.f);
  EXPECT_EQ(*event->nodeId(), idText(3));
  EXPECT_EQ(*event->value5(), 4u);

  TitleEditRecord nodeless;
  EXPECT_EQ(toTitleEditEvent(nodeless)->nodeId(), nullptr);
}

TEST_F(UtilsTest, CopyToApiBufferOfNothingIsAZeroSizeBuffer) {
  auto table = BridgeAdapter::instance()->bufferTable();
  const int32_t handle = copyToApiBuffer({});
  ASSERT_NE(handle, -1);
  EXPECT_EQ(table->size(uint32_t(handle)), 0u);
  table->free(uint32_t(handle));
  const int32_t bytes = copyToApiBuffer({'h', 'i'});
  EXPECT_EQ(std::memcmp(table->get(uint32_t(bytes)), "hi", 2), 0);
  table->free(uint32_t(bytes));
}

}  // namespace
}  // namespace bridge
