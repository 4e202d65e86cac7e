#include "bridge/src/init.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/src/api/editor_event/editor_event.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"
#include "logging/src/logger.h"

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
