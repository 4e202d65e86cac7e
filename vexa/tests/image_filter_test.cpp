#include "vexa/src/core/image_filter.h"

#include <gtest/gtest.h>

#include "vexa/src/core/compose_image_filter.h"
#include "vexa/src/core/playback_context.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

// Moves the rectangle by (dx, dy) forwards and back in reverse.
class OffsetFilter : public ImageFilter {
 public:
  OffsetFilter(float dx, float dy) : dx_(dx), dy_(dy) {}
  Type type() const override { return Type::DropShadow; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override {
    float sign = direction == MapDirection::Forward ? 1.0f : -1.0f;
    return rect.makeOffset(sign * dx_, sign * dy_);
  }

 private:
  float dx_;
  float dy_;
};

TEST(ImageFilterTest, BoundsRoundOutAtEveryStep) {
  OffsetFilter half(0.5f, 0.25f);
  EXPECT_EQ(half.filterBounds(Rect::MakeLTRB(0, 0, 10, 10)), Rect::MakeLTRB(0, 0, 11, 11));
  EXPECT_EQ(half.filterBounds(Rect::MakeLTRB(0, 0, 10, 10), MapDirection::Reverse),
            Rect::MakeLTRB(-1, -1, 10, 10));

  // Two half-pixel moves compose to a rounded-out pixel each, not one.
  auto twice = ComposeImageFilter::Make(std::make_shared<OffsetFilter>(0.5f, 0),
                                        std::make_shared<OffsetFilter>(0.5f, 0));
  EXPECT_EQ(twice->filterBounds(Rect::MakeLTRB(0, 0, 10, 10)), Rect::MakeLTRB(0, 0, 12, 10));

  Rect out;
  Rect clip = Rect::MakeLTRB(5, 5, 8, 8);
  EXPECT_TRUE(half.applyCropRect(Rect::MakeLTRB(0, 0, 10, 10), &out, &clip));
  EXPECT_EQ(out, Rect::MakeLTRB(5, 5, 8, 8));
  Rect far = Rect::MakeLTRB(50, 50, 60, 60);
  EXPECT_FALSE(half.applyCropRect(Rect::MakeLTRB(0, 0, 10, 10), &out, &far));
  EXPECT_EQ(out, Rect::MakeLTRB(0.5f, 0.25f, 10.5f, 10.25f));
}

TEST(ComposeImageFilterTest, ListsAreFlatAndHoldNoNulls) {
  auto a = std::make_shared<OffsetFilter>(1, 0);
  auto b = std::make_shared<OffsetFilter>(0, 1);
  auto c = std::make_shared<OffsetFilter>(2, 2);
  auto ab = ComposeImageFilter::Make(a, b);
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<ImageFilter>> input;
    std::vector<std::shared_ptr<ImageFilter>> list;  // empty: expect null; one: expect that filter
  };
  std::vector<Case> cases = {
      {"empty", {}, {}},
      {"only nulls", {nullptr, nullptr}, {}},
      {"one among nulls", {nullptr, a, nullptr}, {a}},
      {"two", {a, b}, {a, b}},
      {"nested compose and a null", {ab, nullptr, c}, {a, b, c}},
      {"compose alone", {nullptr, ab}, {a, b}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = ComposeImageFilter::MakeFromList(c.input);
    if (c.list.empty()) {
      EXPECT_EQ(filter, nullptr);
      continue;
    }
    ASSERT_NE(filter, nullptr);
    if (c.list.size() == 1) {
      EXPECT_EQ(filter, c.list[0]);
      continue;
    }
    ASSERT_EQ(filter->type(), ImageFilter::Type::Compose);
    EXPECT_EQ(static_cast<const ComposeImageFilter&>(*filter).filters(), c.list);
    // Bounds walk every filter: forwards in order, in reverse back again.
    Rect moved = filter->filterBounds(Rect::MakeWH(10, 10));
    EXPECT_EQ(filter->filterBounds(moved, MapDirection::Reverse), Rect::MakeWH(10, 10));
  }
  auto abc = ComposeImageFilter::Make(ab, c);
  EXPECT_EQ(static_cast<const ComposeImageFilter&>(*abc).filters(),
            (std::vector<std::shared_ptr<ImageFilter>>{a, b, c}));
  EXPECT_EQ(ComposeImageFilter::Make(nullptr, c), c);
  EXPECT_EQ(ComposeImageFilter::Make(c, nullptr), c);
}

TEST(ComposeImageFilterTest, FilteredLayerBoundsHoldTheFilteredOutput) {
  RecordingContext inner;
  inner.drawRect(Rect::MakeWH(10, 10), Matrix::I(), ClipStack(), DefaultRecordingPaint(), nullptr);
  auto picture = inner.finishRecordingAsPicture();
  RecordingContext outer;
  outer.drawLayer(picture, std::make_shared<OffsetFilter>(5, -2.5f), Matrix::MakeScale(2), ClipStack(),
                  DefaultRecordingPaint());
  EXPECT_EQ(outer.finishRecordingAsPicture()->getBounds(), Rect::MakeLTRB(10, -6, 30, 16));
}

}  // namespace
}  // namespace vexa
