#include "vexa/src/gpu/ops_recorder.h"

#include <gtest/gtest.h>

#include <memory>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/rrect_draw_op.h"
#include "vexa/src/gpu/shape_draw_op.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

constexpr int kSize = 64;

// A shader whose copies with the same tag paint the same colours.
class TaggedShader final : public Shader {
 public:
  explicit TaggedShader(int tag) : tag_(tag) {}
  bool isEqual(const Shader& other) const override {
    auto* tagged = dynamic_cast<const TaggedShader*>(&other);
    return tagged != nullptr && tagged->tag_ == tag_;
  }

 private:
  int tag_;
};

Paint PaintOf(const Color& color, bool antiAlias = true) {
  Paint paint;
  paint.setColor(color);
  paint.setAntiAlias(antiAlias);
  return paint;
}

RRect RoundRect(const Rect& rect, float radius) {
  RRect rRect;
  rRect.setRectXY(rect, radius, radius);
  return rRect;
}

size_t BatchSize(const DrawOp* op) {
  if (auto* rects = dynamic_cast<const RectBatchDrawOp*>(op)) return rects->rectCount();
  if (auto* rRects = dynamic_cast<const RRectDrawOp*>(op)) return rRects->rectCount();
  return 0;
}

class OpsRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scope_.context(), nullptr);
    target_ = RenderTargetProxy::Make(scope_.context(), kSize, kSize);
    ASSERT_NE(target_, nullptr);
    recorder_ = manager()->addOpsRecorder(target_, 0, std::nullopt, nullptr);
  }
  void TearDown() override {
    if (recorder_ != nullptr) recorder_->discardAll();
    scope_.context()->flush();
  }
  DrawingManager* manager() const { return scope_.context()->drawingManager(); }

  ScopedTestContext scope_;
  std::shared_ptr<RenderTargetProxy> target_;
  std::shared_ptr<OpsRecorder> recorder_;
  ClipStack clip_;
  const Color blue_ = {0.1f, 0.2f, 0.9f, 1};
  const Color red_ = {0.9f, 0.1f, 0.1f, 0.5f};
};

TEST_F(OpsRecorderTest, CompatibleDrawsShareOneBatchAndStateChangesFlushIt) {
  const Rect rect = Rect::MakeXYWH(2, 2, 10, 10);
  const Stroke miter(2);
  const Stroke round(2, LineCap::Butt, LineJoin::Round);
  ClipStack clipped;
  clipped.clipRect(Rect::MakeXYWH(1, 1, 40, 40), Matrix::I(), true);
  Paint additive = PaintOf(blue_);
  additive.setBlendMode(BlendMode::PlusLighter);
  struct Step {
    const char* name;
    std::function<void(OpsRecorder*)> draw;
    PendingOpType pendingType;
    size_t pendingCount;
    size_t opCount;
  };
  const Step steps[] = {
      {"first rect", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_)); },
       PendingOpType::Rect, 1, 0},
      // Colours are per record: a new colour joins the batch.
      {"other colour",
       [&](OpsRecorder* r) { r->fillRect(rect, Matrix::MakeTrans(5, 5), clip_, PaintOf(red_)); },
       PendingOpType::Rect, 2, 0},
      {"stroke after fills",
       [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_), &miter); },
       PendingOpType::Rect, 1, 1},
      {"same join", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clip_, PaintOf(red_), &miter); },
       PendingOpType::Rect, 2, 1},
      {"other join", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clip_, PaintOf(red_), &round); },
       PendingOpType::Rect, 1, 2},
      {"rounded rect",
       [&](OpsRecorder* r) { r->fillRRect(RoundRect(rect, 3), Matrix::I(), clip_, PaintOf(blue_)); },
       PendingOpType::RRect, 1, 3},
      {"rect after rounded rect",
       [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_)); }, PendingOpType::Rect, 1,
       4},
      {"other clip", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clipped, PaintOf(blue_)); },
       PendingOpType::Rect, 1, 5},
      {"aliased", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clipped, PaintOf(blue_, false)); },
       PendingOpType::Rect, 1, 6},
      {"other blend", [&](OpsRecorder* r) { r->fillRect(rect, Matrix::I(), clipped, additive); },
       PendingOpType::Rect, 1, 7},
  };
  for (const auto& step : steps) {
    step.draw(recorder_.get());
    EXPECT_EQ(recorder_->pendingType(), step.pendingType) << step.name;
    EXPECT_EQ(recorder_->pendingCount(), step.pendingCount) << step.name;
    EXPECT_EQ(recorder_->ops().size(), step.opCount) << step.name;
  }
  EXPECT_EQ(BatchSize(recorder_->ops()[0].get()), 2u);
  EXPECT_NE(dynamic_cast<const RRectDrawOp*>(recorder_->ops()[3].get()), nullptr);
}

TEST_F(OpsRecorderTest, FullBatchesStartNewOnes) {
  struct Row {
    PendingOpType kind;
    size_t limit;
  };
  for (const Row& row : {Row{PendingOpType::Rect, OpsRecorder::kMaxRects},
                         Row{PendingOpType::RRect, OpsRecorder::kMaxRRects}}) {
    recorder_->discardAll();
    for (size_t i = 0; i <= row.limit; ++i) {
      const auto rect = Rect::MakeXYWH(static_cast<float>(i % 50), 1, 4, 4);
      if (row.kind == PendingOpType::Rect) {
        recorder_->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_));
      } else {
        recorder_->fillRRect(RoundRect(rect, 1), Matrix::I(), clip_, PaintOf(blue_));
      }
    }
    ASSERT_EQ(recorder_->ops().size(), 1u);
    EXPECT_EQ(BatchSize(recorder_->ops()[0].get()), row.limit);
    EXPECT_EQ(recorder_->pendingCount(), 1u);
  }
}

TEST_F(OpsRecorderTest, PaintEffectsJoinOnlyWhenEqual) {
  const Rect rect = Rect::MakeXYWH(2, 2, 10, 10);
  Paint first = PaintOf(blue_);
  first.setShader(std::make_shared<TaggedShader>(1));
  Paint equal = PaintOf(red_);
  equal.setShader(std::make_shared<TaggedShader>(1));
  Paint other = PaintOf(red_);
  other.setShader(std::make_shared<TaggedShader>(2));
  recorder_->fillRect(rect, Matrix::I(), clip_, first);
  recorder_->fillRect(rect, Matrix::I(), clip_, equal);
  EXPECT_EQ(recorder_->pendingCount(), 2u);
  recorder_->fillRect(rect, Matrix::I(), clip_, other);
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  recorder_->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_));
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  // Mask filters over equal shaders join; an inverted one does not.
  auto withMask = [&](int tag, bool inverted) {
    Paint paint = PaintOf(blue_);
    paint.setMaskFilter(MaskFilter::MakeShader(std::make_shared<TaggedShader>(tag), inverted));
    return paint;
  };
  recorder_->fillRect(rect, Matrix::I(), clip_, withMask(1, false));
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  recorder_->fillRect(rect, Matrix::I(), clip_, withMask(1, false));
  EXPECT_EQ(recorder_->pendingCount(), 2u);
  recorder_->fillRect(rect, Matrix::I(), clip_, withMask(1, true));
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  recorder_->fillRect(rect, Matrix::I(), clip_, withMask(2, true));
  EXPECT_EQ(recorder_->pendingCount(), 1u);
}

TEST_F(OpsRecorderTest, ShapeInstancesBatchByKeyAndMatrix) {
  Path path;
  path.addOval(Rect::MakeXYWH(0, 0, 10, 8));
  auto shape = Shape::MakeFrom(path);
  recorder_->fillShape(shape, Matrix::MakeTrans(1, 1), clip_, PaintOf(blue_));
  recorder_->fillShape(shape, Matrix::MakeTrans(20, 4), clip_, PaintOf(red_));
  recorder_->fillShape(shape, Matrix::MakeTrans(40, 9), clip_, PaintOf(blue_));
  EXPECT_EQ(recorder_->pendingType(), PendingOpType::Shape);
  EXPECT_EQ(recorder_->pendingCount(), 3u);
  auto scaled = Matrix::MakeScale(2);
  scaled.postTranslate(3, 3);
  recorder_->fillShape(shape, scaled, clip_, PaintOf(blue_));
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  // Three instances made one instanced op, the lone one a plain shape op.
  recorder_->fillRect(Rect::MakeWH(4, 4), Matrix::I(), clip_, PaintOf(blue_));
  ASSERT_EQ(recorder_->ops().size(), 2u);
  auto* instanced = dynamic_cast<const ShapeInstancedDrawOp*>(recorder_->ops()[0].get());
  ASSERT_NE(instanced, nullptr);
  EXPECT_EQ(instanced->instanceCount(), 3u);
  // Colours per instance: 12-byte records.
  EXPECT_TRUE(instanced->hasColors());
  EXPECT_EQ(instanced->instanceBuffer()->size, 36u);
  EXPECT_EQ(recorder_->ops()[1]->type(), 2u);
}

TEST_F(OpsRecorderTest, MeshesAndHairlinesFlushTheBatchAndDrawAtOnce) {
  const Point positions[3] = {{1, 1}, {30, 2}, {4, 40}};
  auto mesh = Mesh::MakeCopy(MeshTopology::Triangles, 3, positions);
  Path line;
  line.moveTo(2, 2);
  line.lineTo(50, 30);
  line.quadTo(60, 60, 10, 50);
  recorder_->fillRect(Rect::MakeWH(4, 4), Matrix::I(), clip_, PaintOf(blue_));
  recorder_->drawMesh(mesh, Matrix::I(), clip_, PaintOf(red_));
  EXPECT_EQ(recorder_->pendingType(), PendingOpType::None);
  ASSERT_EQ(recorder_->ops().size(), 2u);
  EXPECT_EQ(recorder_->ops()[1]->type(), 5u);
  recorder_->drawHairline(Shape::MakeFrom(line), Matrix::I(), clip_, PaintOf(blue_), Stroke(0));
  ASSERT_EQ(recorder_->ops().size(), 4u);
  EXPECT_EQ(recorder_->ops()[2]->type(), 6u);
  EXPECT_EQ(recorder_->ops()[3]->type(), 7u);
  // Nothing under a matrix that cannot be inverted, nor with a paint that shows nothing.
  recorder_->drawHairline(Shape::MakeFrom(line), Matrix::MakeScale(0, 1), clip_, PaintOf(blue_), Stroke(0));
  recorder_->drawMesh(mesh, Matrix::I(), clip_, PaintOf(Color::Transparent()));
  EXPECT_EQ(recorder_->ops().size(), 4u);
}

TEST_F(OpsRecorderTest, FullTargetOpaqueRectBecomesAClear) {
  const Rect full = Rect::MakeWH(kSize, kSize);
  ClipStack pixelClip;
  pixelClip.clipRect(Rect::MakeXYWH(0, 0, kSize, kSize), Matrix::I(), false);
  struct Row {
    const char* name;
    Rect rect;
    Matrix matrix;
    Color color;
    bool clears;
  };
  const Row rows[] = {
      {"exact", full, Matrix::I(), blue_, true},
      {"within a thousandth", Rect::MakeLTRB(0.0005f, -0.0004f, kSize, kSize + 0.0008f), Matrix::I(), blue_,
       true},
      {"larger, scaled", Rect::MakeWH(kSize, kSize), Matrix::MakeScale(2), blue_, true},
      {"half a pixel off", full, Matrix::MakeTrans(0.5f, 0), blue_, false},
      {"translucent", full, Matrix::I(), red_, false},
      {"rotated", full,
       [] {
         Matrix m;
         m.setRotate(10);
         return m;
       }(),
       blue_, false},
  };
  for (const auto& row : rows) {
    recorder_->discardAll();
    recorder_->fillRect(Rect::MakeXYWH(1, 1, 5, 5), Matrix::I(), clip_, PaintOf(red_));
    recorder_->fillRRect(RoundRect(Rect::MakeXYWH(1, 1, 9, 9), 2), Matrix::I(), clip_, PaintOf(red_));
    recorder_->fillRect(row.rect, row.matrix, clip_, PaintOf(row.color));
    // Flushing the pending full-target rectangle.
    recorder_->fillRRect(RoundRect(Rect::MakeXYWH(1, 1, 9, 9), 2), Matrix::I(), clip_, PaintOf(red_));
    EXPECT_EQ(recorder_->hasClear(), row.clears) << row.name;
    EXPECT_EQ(recorder_->ops().size(), row.clears ? 0u : 3u) << row.name;
    if (row.clears) {
      EXPECT_FLOAT_EQ(recorder_->clearColor().blue, blue_.blue) << row.name;
      EXPECT_FLOAT_EQ(recorder_->clearColor().alpha, 1) << row.name;
    }
  }
}

TEST_F(OpsRecorderTest, ClipsDecideWhatIsRecorded) {
  const Rect rect = Rect::MakeXYWH(2, 2, 30, 30);
  ClipStack outside;
  outside.clipRect(Rect::MakeXYWH(100, 100, 10, 10), Matrix::I(), true);
  recorder_->fillRect(rect, Matrix::I(), outside, PaintOf(blue_));
  recorder_->fillRect(rect, Matrix::I(), clip_, PaintOf({0, 0, 0, 0}));
  recorder_->fillRect(rect, Matrix::I(), clip_, PaintOf(blue_));
  // The clipped-away draw made no op, the transparent one no record.
  EXPECT_TRUE(recorder_->ops().empty());
  EXPECT_EQ(recorder_->pendingCount(), 1u);
  recorder_->makeClosed();
  EXPECT_TRUE(recorder_->isClosed());
  EXPECT_EQ(manager()->openRecorderCount(), 0u);
  recorder_->makeClosed();
}

TEST_F(OpsRecorderTest, FifthClipElementGoesThroughOneCachedMask) {
  ClipStack clip;
  // Rounded squares turned by different angles about the centre: five elements.
  for (int i = 0; i < 5; ++i) {
    Matrix turn;
    turn.setRotate(static_cast<float>(i) * 17, kSize / 2, kSize / 2);
    clip.clipRRect(RoundRect(Rect::MakeLTRB(6, 6, kSize - 6, kSize - 6), 8), turn, true);
  }
  ASSERT_EQ(clip.state(), ClipState::Complex);
  recorder_->fillRect(Rect::MakeWH(kSize, kSize), Matrix::I(), clip, PaintOf(red_));
  recorder_->fillRRect(RoundRect(Rect::MakeWH(kSize, kSize), 4), Matrix::I(), clip, PaintOf(red_));
  recorder_->fillRect(Rect::MakeWH(kSize, kSize), Matrix::I(), clip_, PaintOf(red_));
  EXPECT_EQ(recorder_->ops().size(), 2u);
  EXPECT_EQ(recorder_->clipMaskID(), clip.genID());
}

}  // namespace
}  // namespace vexa
