// The ellipse's prototype and arc readers: the full-ellipse fallback for missing data or numbers,
// and the shared rate limit of the fallback lines (ten, then one in a thousand).
#include "entity/src/nodes/ellipse_node.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

using entity::EllipseArcs;
using entity::SharedProperty;

class Lines : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    std::lock_guard hold(mutex);
    const std::string text(entry.text_message());
    if (text.rfind("[ellipse]", 0) == 0) lines.push_back(text);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class EllipseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entity::publishEntityPools(std::make_shared<entity::EntityPools>());
    absl::AddLogSink(&sink_);
  }
  void TearDown() override {
    absl::RemoveLogSink(&sink_);
    entity::publishEntityPools(nullptr);
  }
  static std::shared_ptr<entity::BaseNodeMixin> ellipse(std::shared_ptr<Schema::ArcData> arc) {
    auto p = std::make_shared<SharedProperty>();
    p->set(4, 9);
    p->setGuid(entity::convertNodeId("3:14"));
    if (arc) p->set_arcData(arc);
    return std::make_shared<entity::BaseNodeMixin>(p);
  }
  Lines sink_;
};

TEST_F(EllipseTest, ArcReadersFallBackAndRateLimitTheirLines) {
  // Every event of the process shares one counter; start from where earlier tests left it.
  const uint32_t before = EllipseArcs::fallbackEvents();
  auto full = std::make_shared<Schema::ArcData>();
  full->set_startingAngle(1), full->set_endingAngle(2), full->set_innerRadius(0.5f);
  auto values = EllipseArcs::arcValues(*ellipse(full));
  EXPECT_EQ(values, (std::array<float, 3>{1, 2, 0.5f}));
  EXPECT_EQ(EllipseArcs::fallbackEvents(), before);  // complete data: no event

  auto endOnly = std::make_shared<Schema::ArcData>();
  endOnly->set_endingAngle(3.14f);
  EXPECT_EQ(EllipseArcs::arcValues(*ellipse(endOnly)), (std::array<float, 3>{0, 3.14f, 0}));
  auto missing = ellipse(nullptr);
  EXPECT_EQ(EllipseArcs::arcValues(*missing), (std::array<float, 3>{0, 6.2831855f, 0}));
  Schema::ArcData arc = EllipseArcs::arcData(*missing);
  ASSERT_TRUE(arc.startingAngle() && arc.endingAngle() && arc.innerRadius());
  EXPECT_EQ(std::bit_cast<uint32_t>(*arc.endingAngle()), 0x40C90FDBu);
  EXPECT_FALSE(EllipseArcs::arcData(*ellipse(endOnly)).startingAngle());  // a copy: absent stays absent
  EXPECT_EQ(EllipseArcs::fallbackEvents(), before + 3);

  // Up to the 2000th event of the process: lines for events 1 to 10, 1000 and 2000 only.
  while (EllipseArcs::fallbackEvents() < 2000) EllipseArcs::arcValues(*missing);
  std::vector<std::string> lines;
  {
    std::lock_guard hold(sink_.mutex);
    lines = sink_.lines;
  }
  size_t expected = 2;  // 1000 and 2000
  for (uint32_t event = before + 1; event <= 10; ++event) ++expected;
  EXPECT_EQ(lines.size(), expected);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[ellipse] arcData missing, fallback to default arc, node=3:14");
  if (before == 0) {
    EXPECT_EQ(lines[0], "[ellipse] arcData field missing, fallback to default arc, node=3:14");
  }
}

TEST_F(EllipseTest, DefaultProperties) {
  auto p = EllipseArcs::makeDefaultProperties();
  EXPECT_EQ(p->get(4), 9u);
  const auto& fills = *p->fillPaints();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->color()->r(), 228.0f / 255.0f);
  EXPECT_EQ(*fills[0]->opacity(), 1.0f);
  auto arc = p->arcData();
  ASSERT_TRUE(arc && arc->startingAngle() && arc->innerRadius());
  EXPECT_EQ(*arc->endingAngle(), 6.2831855f);
  EXPECT_EQ(*p->miterLimit(), 4.0f);
  EXPECT_TRUE(p->has(28, false) && p->has(29, false) && p->has(26, false) && p->has(37, false));

  entity::publishEntityPools(nullptr);
  auto bare = EllipseArcs::makeDefaultProperties();
  EXPECT_EQ(bare->get(21), 0xFFFFFFFFu);
  EXPECT_EQ(bare->get(38), 0xFFFFFFFFu);
}

}  // namespace
