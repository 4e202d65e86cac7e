#include "bridge/src/api/handlers/selection_highlight.h"

#include <gtest/gtest.h>

#include "behavior/src/selection_control.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "foundation/src/context/context_collection.h"
#include "interaction/src/timer.h"
#include "selection/src/selection_collection.h"

namespace bridge {
namespace {

using dataproc::testing::TreeFixture;
constexpr int64_t kSecond = 1'000'000'000;

// Document 1 > pages 2 and 8; page 2 > frame 3 > group 4 > rectangle 5; page 2 > frame 6 >
// rectangle 7.
class SelectionHighlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.add(1, 1);
    page_ = f_.add(2, 2, 1, "a");
    otherPage_ = f_.add(8, 2, 1, "b");
    frame_ = f_.add(3, 4, 2, "a");
    group_ = f_.add(4, 3, 3, "a");
    rect_ = f_.add(5, 10, 4, "a");
    topFrame_ = f_.add(6, 4, 2, "b");
    f_.add(7, 10, 6, "a");
    contexts_->setCurrentPage(page_);
    controls_->controlFor(page_);
    controls_->controlFor(otherPage_);
    adapter_->set(1, dataProc_);
    adapter_->set(11, contexts_);
    adapter_->set(13, selections_);
    adapter_->set(41, controls_);
    interaction::TimerScheduler::setInstance(scheduler_);
  }
  void TearDown() override {
    for (int slot : {1, 11, 13, 41}) adapter_->set(slot, nullptr);
    interaction::TimerScheduler::setInstance(nullptr);
  }
  bool hidden(const dataproc::NodePtr& page) { return controls_->at(page)->selectionHidden; }

  TreeFixture f_;
  dataproc::NodePtr page_, otherPage_, frame_, group_, rect_, topFrame_;
  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  std::shared_ptr<dataproc::DataProc> dataProc_ = std::make_shared<dataproc::DataProc>();
  std::shared_ptr<foundation::ContextCollection> contexts_ =
      std::make_shared<foundation::ContextCollection>();
  std::shared_ptr<selection::SelectionCollection> selections_ =
      std::make_shared<selection::SelectionCollection>();
  std::shared_ptr<behavior::SelectionControlCollection> controls_ =
      std::make_shared<behavior::SelectionControlCollection>();
  std::shared_ptr<interaction::TimerScheduler> scheduler_ = std::make_shared<interaction::TimerScheduler>();
};

TEST_F(SelectionHighlightTest, SelectionComesBackTwoSecondsAfterTheLastCall) {
  std::shared_ptr<interaction::Timer> timer;
  hideSelectionTemporarily(timer);
  EXPECT_TRUE(hidden(page_));
  scheduler_->advanceBy(kSecond * 3 / 2);
  hideSelectionTemporarily(timer);
  scheduler_->advanceBy(kSecond * 19 / 10);
  EXPECT_TRUE(hidden(page_));  // 3.4 s after the first call
  scheduler_->advanceBy(kSecond / 10);
  EXPECT_FALSE(hidden(page_));
  EXPECT_FALSE(timer->isActive());
}

TEST_F(SelectionHighlightTest, TheRestoreShowsThePageCurrentWhenItFires) {
  std::shared_ptr<interaction::Timer> timer;
  hideSelectionTemporarily(timer);
  contexts_->setCurrentPage(otherPage_);
  controls_->at(otherPage_)->selectionHidden = true;
  scheduler_->advanceBy(2 * kSecond);
  EXPECT_TRUE(hidden(page_));
  EXPECT_FALSE(hidden(otherPage_));
}

TEST_F(SelectionHighlightTest, WithoutACurrentPageNothingHappensAndAPendingRestoreStays) {
  std::shared_ptr<interaction::Timer> timer;
  hideSelectionTemporarily(timer);
  auto pending = timer;
  contexts_->setCurrentPage(nullptr);
  hideSelectionTemporarily(timer);
  EXPECT_EQ(timer, pending);
  EXPECT_TRUE(timer->isActive());
}

TEST_F(SelectionHighlightTest, DevelopHighlightNamesTheOutermostContainer) {
  auto highlights = std::make_shared<behavior::DevelopHighlightCollection>();
  auto trigger = std::make_shared<behavior::DevelopHighlightTrigger>();
  contexts_->mode()->mode = 3;
  set_develop_highlight_action(f_.tree, {rect_}, contexts_, highlights, trigger);
  ASSERT_TRUE(highlights->get(page_));
  EXPECT_EQ(highlights->get(page_)->node, frame_);
  EXPECT_EQ(highlights->get(page_)->color, 0xFF14CC52u);

  // A frame on the page has no container ancestor; two nodes or another mode change nothing.
  auto before = highlights->get(page_);
  set_develop_highlight_action(f_.tree, {topFrame_}, contexts_, highlights, trigger);
  set_develop_highlight_action(f_.tree, {rect_, group_}, contexts_, highlights, trigger);
  contexts_->mode()->mode = 0;
  set_develop_highlight_action(f_.tree, {group_}, contexts_, highlights, trigger);
  EXPECT_EQ(highlights->get(page_), before);
}

}  // namespace
}  // namespace bridge
