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
#include "bridge/tests/page_envelope.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"
#include "interaction/src/shell.h"
#include "logging/src/logger.h"
#include "logic/src/logic.h"
#include "motion/src/motion_module.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/ui.h"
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

// An engine as the host builds it: the logic and the UI over one data-processing module, the UI on
// the process-wide shell with its event bus switched on.
struct Engine {
  Engine() {
    auto& shell = interaction::Shell::instance();
    shell->initialize(nullptr);
    shell->setEventsEnabled(true);
    events = shell->eventCenter();
    ui = std::make_shared<ui::UI>("canvas", shell, logic, dataProc, true, true);
  }
  std::shared_ptr<dataproc::DataProc> dataProc = std::make_shared<dataproc::DataProc>();
  std::shared_ptr<logic::Logic> logic = std::make_shared<logic::Logic>(dataProc);
  std::shared_ptr<interaction::EventCenter> events;
  std::shared_ptr<ui::UI> ui;
};

std::vector<Schema::BridgeLongLivedCallback>* gEnvelopes = nullptr;

// The page: decodes and frees every delivered envelope.
void pageEvents(BridgeEvent, uint32_t handle) {
  auto envelope = testing::takePageEnvelope(handle);
  if (gEnvelopes) gEnvelopes->push_back(envelope);
}

TEST(InitTest, EngineTriggersReachThePageThroughTheEventSource) {
  Engine engine;
  init(engine.dataProc, engine.logic, engine.ui, std::make_shared<logging::Logger>());
  auto adapter = BridgeAdapter::instance();
  std::vector<Schema::BridgeLongLivedCallback> envelopes;
  gEnvelopes = &envelopes;
  adapter->eventRegistry()->setCallback(&pageEvents);
  const size_t buffers = adapter->bufferTable()->count();

  struct Case {
    const char* trigger;
    std::function<void()> fire;
    uint32_t code;
    std::function<bool(const Schema::BridgeLongLivedCallback&)> carried;
  };
  const std::vector<Case> cases = {
      {"AutoLayoutCanvasTrigger",
       [&] {
         engine.logic->autoLayoutCanvasTrigger()->notifyEdit(nullptr, {3, 4}, 3, 12.5f, 7);
       },
       345,
       [](const auto& e) {
         return e.autoLayoutSpacingEdit() && *e.autoLayoutSpacingEdit()->spacing() == 12.5f;
       }},
      {"MotionTrigger", [&] { engine.logic->motionModule()->trigger()->notifyChanged(); }, 600,
       [](const auto& e) { return e.motionChanged() != nullptr; }},
      {"PerfHintTrigger",
       [&] {
         ui::perf_hint::PerfHintRecord record;
         record.firstCount = 9;
         engine.ui->perfHintTrigger()->notifyDetected(record);
       },
       680, [](const auto& e) { return e.perfHintDetected() && *e.perfHintDetected()->value4() == 9u; }},
      {"CommentTrigger",
       [&] {
         logic::CommentRecord record;
         record.nodeId = "1:4";
         engine.logic->commentModule()->trigger()->notifyComment(record);
       },
       700, [](const auto& e) { return e.comment() && *e.comment()->nodeId() == "1:4"; }},
  };
  for (const auto& c : cases) {
    envelopes.clear();
    c.fire();
    ASSERT_EQ(envelopes.size(), 1u) << c.trigger;
    EXPECT_EQ(*envelopes[0].eventCode(), c.code) << c.trigger;
    EXPECT_TRUE(c.carried(envelopes[0])) << c.trigger;
  }
  // Every delivered buffer was freed by the page.
  EXPECT_EQ(adapter->bufferTable()->count(), buffers);
  adapter->eventRegistry()->clearCallback();
  gEnvelopes = nullptr;
}

TEST(InitTest, MotionStepsRunInTheFrameTick) {
  Engine engine;
  init(engine.dataProc, engine.logic, engine.ui, std::make_shared<logging::Logger>());
  auto adapter = BridgeAdapter::instance();
  auto motion = engine.logic->motionModule();
  EXPECT_EQ(adapter->ui(), engine.ui);
  EXPECT_EQ(adapter->motionModule(), motion);
  EXPECT_EQ(adapter->motionController(), motion->controller());
  const auto delegates = motion->delegates();
  ASSERT_EQ(delegates.size(), 1u);
  EXPECT_EQ(delegates[0]->name(), "BridgeMotionDelegate");

  collabTick();
  collabTick();
  EXPECT_EQ(motion->frames(), 2u);
  EXPECT_EQ(motion->controller()->frames(), 2u);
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
  Engine engine;
  auto events = engine.events;
  auto dataProc = engine.dataProc;
  init(dataProc, engine.logic, engine.ui, std::make_shared<logging::Logger>());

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
