#include "dataproc/src/tree/property_scaling.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dataproc/src/data_proc.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/property_view.h"

namespace entity {
namespace {

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(PropertyScalingTest, WordsOfFieldsAndFactors) {
  dataproc::testing::enginePools();
  struct Row {
    const char* name;
    uint32_t field;
    uint32_t word;
    float factor;
    uint32_t expected;
  };
  const Row rows[] = {
      {"stroke weight doubled", 15, bits(3), 2, bits(6)},
      {"negative factors scale by their magnitude", 15, bits(3), -2, bits(6)},
      {"a factor within 1e-6 of one", 15, bits(3), 1.0000005f, bits(3)},
      {"a field that is not a length", 5, 42, 2, 42},
      {"a sub-field is never scalable", 10000, bits(3), 2, bits(3)},
      {"the no-value word", 15, 0xFFFFFFFF, 2, 0xFFFFFFFF},
  };
  for (const Row& row : rows)
    EXPECT_EQ(scalePropertyWord(row.field, row.word, row.factor), row.expected) << row.name;
}

TEST(PropertyScalingTest, MemoIsPerPoolsGenerationAndBounded) {
  dataproc::testing::enginePools();
  scalePropertyWord(15, bits(1), 3);  // settle the memo on the current pools
  const size_t before = scalePropertyWordMemoSize();
  EXPECT_EQ(scalePropertyWord(15, bits(1), 3), bits(3));
  EXPECT_EQ(scalePropertyWordMemoSize(), before);  // answered from the memo
  EXPECT_EQ(scalePropertyWord(15, bits(1), 4), bits(4));
  EXPECT_EQ(scalePropertyWordMemoSize(), before + 1);

  for (uint32_t i = 0; scalePropertyWordMemoSize() < 8192; ++i)
    scalePropertyWord(15, bits(float(i) + 0.5f), 2);
  EXPECT_EQ(scalePropertyWord(15, bits(100000), 2), bits(200000));
  EXPECT_EQ(scalePropertyWordMemoSize(), 1u);  // the full memo was emptied before the new entry

  // New pools: old results are recomputed.
  auto engine = globalEntityPools();
  publishEntityPools(std::make_shared<EntityPools>());
  EXPECT_EQ(scalePropertyWord(15, bits(5), 2), bits(10));
  EXPECT_EQ(scalePropertyWordMemoSize(), 1u);
  publishEntityPools(engine);
}

TEST(PropertyScalingTest, PropertiesIntoRoundSelfSizingTextUp) {
  auto pools = dataproc::testing::enginePools();
  auto size = [&](const SharedProperty& p) {
    auto v = resolve<Schema::Vector>(*pools, 11, p.get(11));
    return v ? std::make_pair(v->x(), v->y()) : std::make_pair(-1.0f, -1.0f);
  };
  for (bool autoResize : {false, true}) {
    SCOPED_TRACE(autoResize);
    SharedProperty reader;
    reader.set_strokeWeight(3);
    auto v = std::make_shared<Schema::Vector>();
    v->set_x(5.1f);
    v->set_y(2);
    reader.set_size(v);
    reader.set_name("kept");
    if (autoResize) reader.set_textAutoResize(Schema::TextAutoResize(1));
    auto writer = std::make_shared<SharedProperty>();
    scalePropertiesInto(writer, reader, getScalePropertyHandlers(), -2);
    EXPECT_EQ(writer->get(15), bits(6));
    EXPECT_FALSE(writer->has(5, false));
    auto [w, h] = size(*writer);
    EXPECT_FLOAT_EQ(w, autoResize ? 11.0f : 10.2f);
    EXPECT_FLOAT_EQ(h, 4.0f);
  }
}

// Once the data-processing module is assembled, scaled views read through the memo.
TEST(PropertyScalingTest, ScaledViewsUseTheMemo) {
  dataproc::testing::enginePools();
  dataproc::DataProc module;
  auto inner = std::make_shared<SharedProperty>();
  inner->set_strokeWeight(3.25f);
  inner->set_name("unchanged");
  dataproc::ScaledPropertyGetter scaled(std::make_shared<const float>(2.0f), nullptr, inner);
  scalePropertyWord(15, bits(1), 7);  // settle the memo on the current pools
  const size_t before = scalePropertyWordMemoSize();
  EXPECT_EQ(scaled.get(15), bits(6.5f));
  EXPECT_EQ(scalePropertyWordMemoSize(), before + 1);
  EXPECT_EQ(scaled.get(5), inner->get(5));
  dataproc::ScaledPropertyGetter unit(std::make_shared<const float>(2.0f),
                                      std::make_shared<const float>(0.5f), inner);
  EXPECT_EQ(unit.get(15), bits(3.25f));
}

}  // namespace
}  // namespace entity
