#include "ui/src/utils/ui_post_gate.h"

#include <gtest/gtest.h>

#include <thread>

#include "dataproc/src/tree/tree_rw_lock.h"
#include "foundation/src/thread_pool.h"

namespace ui {
namespace {

TEST(UiPostGateTest, RunsOnTheUiChannelUnderATreeReadLock) {
  foundation::SetEnterRouting(true);
  EXPECT_EQ(&UiPostGate::instance(), &UiPostGate::instance());
  bool ran = false;
  std::thread::id thread;
  UiPostGate::instance().post([&] {
    ran = true;
    thread = std::this_thread::get_id();
    EXPECT_EQ(foundation::CurrentTaskChannel(), foundation::TaskChannel::UI);
    EXPECT_EQ(dataproc::TreeLock::readDepth(), 1);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(dataproc::TreeLock::readDepth(), 0);
  UiPostGate::instance().post({});  // ignored
}

}  // namespace
}  // namespace ui
