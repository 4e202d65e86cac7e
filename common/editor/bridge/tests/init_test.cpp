#include "bridge/src/init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "behavior/src/export/export_listeners.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/src/api/editor_event/editor_event.h"
#include "bridge/src/importer/async_handler_task_manager.h"
#include "bridge/src/word_tokenizer.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"
#include "logging/src/logger.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/word_tokenizer_slot.h"

namespace bridge {
namespace {

TEST(InitTest, WiresTheEventSourceAndFillsTheAdapter) {
  auto dataProc = std::make_shared<dataproc::DataProc>();
  auto logger = std::make_shared<logging::Logger>();
  init(dataProc, nullptr, nullptr, logger);
  auto adapter = BridgeAdapter::instance();
  auto source = editorEventSource();
  ASSERT_TRUE(source);
  EXPECT_EQ(adapter->dataProc(), dataProc);
  EXPECT_EQ(adapter->nodeTree(), dataProc->tree());
  EXPECT_EQ(adapter->commander(), dataProc->committers());
  EXPECT_EQ(adapter->logger(), logger);
  EXPECT_EQ(logger->receiver(), source);
  EXPECT_TRUE(dataProc->collab()->offlineStore().hasIODelegate());
  const auto observers = dataProc->tree()->editor()->observers();
  EXPECT_NE(std::find(observers.begin(), observers.end(), source), observers.end());
  // The frame step runs with or without collaboration.
  collabTick();
}

struct QuickTask : importer::AsyncHandlerTask {
  bool completed = false;
  void onExecute() override {}
  void complete() override { completed = true; }
};

TEST(InitTest, MakesMissingEngineObjectsInstallsTheTokenizerAndFollowsTheBus) {
  auto adapter = BridgeAdapter::instance();
  // An object the adapter already holds is kept.
  auto layout = std::make_shared<ui::ViewLayoutSlot>();
  adapter->set(36, layout);
  auto events = std::make_shared<interaction::EventCenter>();
  events->setEnabled(true);
  auto dataProc = std::make_shared<dataproc::DataProc>();
  init(dataProc, nullptr, nullptr, std::make_shared<logging::Logger>(), events);

  for (int slot : {13, 14, 15, 21, 23, 26, 35, 37, 38, 39, 40, 41, 43})
    EXPECT_TRUE(adapter->get<void>(slot)) << slot;
  EXPECT_EQ(adapter->get<ui::ViewLayoutSlot>(36), layout);
  auto cursors = adapter->get<ui::CursorVisibilitySwitch>(35);
  ASSERT_TRUE(cursors->state && cursors->observers);
  cursors->apply(false);
  EXPECT_TRUE(adapter->get<behavior::ExportResourceHolder>(39)->exportListeners);

  EXPECT_TRUE(std::dynamic_pointer_cast<WordTokenizer>(ui::wordTokenizer()));
  auto paging = pagingDelegates();
  ASSERT_TRUE(paging);
  EXPECT_EQ(paging->tree(), dataProc->tree());
  ASSERT_EQ(paging->delegates().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<dataproc::InstanceDependencyPagingDelegate>(paging->delegates()[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<dataproc::LayoutPagingDelegate>(paging->delegates()[1]));

  // The import tasks start and complete on the bus's frame events.
  auto task = std::make_shared<QuickTask>();
  importer::AsyncHandlerTaskManager::instance()->submit(task);
  for (int i = 0; i < 20000 && !task->completed; ++i) {
    events->publish(std::make_shared<interaction::PreBuildAndPaintEvent>());
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  EXPECT_TRUE(task->completed);
}

TEST(InitTest, SlotsBeforeInitHoldOnlyTheRegistries) {
  BridgeAdapter fresh;
  EXPECT_TRUE(fresh.bufferTable());
  EXPECT_TRUE(fresh.eventRegistry());
  EXPECT_TRUE(fresh.jsUtilRegistry());
  EXPECT_FALSE(fresh.treeReady());
  for (int slot = 1; slot <= BridgeAdapter::kSlotCount; ++slot) {
    if (slot >= 7 && slot <= 9) continue;
    EXPECT_FALSE(fresh.get<void>(slot)) << slot;
  }
  EXPECT_EQ(BridgeAdapter::instance(), BridgeAdapter::instance());
}

}  // namespace
}  // namespace bridge
