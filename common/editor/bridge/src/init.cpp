#include "bridge/src/init.h"

#include <mutex>

#include "behavior/src/export/export_listeners.h"
#include "behavior/src/selection_control.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/metrics_sinks.h"
#include "bridge/src/api/editor_event/editor_event.h"
#include "bridge/src/importer/async_handler_task_manager.h"
#include "bridge/src/paging_delegate_chain.h"
#include "bridge/src/storage/js_offline_data_io_delegate.h"
#include "bridge/src/word_tokenizer.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"
#include "foundation/src/perf_recorder.h"
#include "foundation/src/resource/resource_collection.h"
#include "foundation/src/thread_pool.h"
#include "foundation/src/utils/edit_target.h"
#include "interaction/src/shell.h"
#include "logging/src/logger.h"
#include "logic/src/logic.h"
#include "motion/src/motion_module.h"
#include "selection/src/selection_collection.h"
#include "ui/src/current_page_slot.h"
#include "ui/src/interaction_env/canvas_state.h"
#include "ui/src/interaction_env/interaction_environment.h"
#include "ui/src/ui.h"
#include "ui/src/views/canvas_view_base.h"
#include "ui/src/word_tokenizer_slot.h"

namespace bridge {

namespace {

constexpr uint64_t kNodeCacheCapacity = 150000;

std::mutex gSourceMutex;
std::shared_ptr<EditorEvent> gSource;
std::shared_ptr<dataproc::CompositePagingDelegate> gPagingDelegates;

template <typename T>
std::shared_ptr<T> ensureSlot(BridgeAdapter& adapter, int slot, std::shared_ptr<T> (*make)()) {
  auto held = adapter.get<T>(slot);
  if (!held) {
    held = make();
    adapter.set(slot, held);
  }
  return held;
}

template <typename T>
std::shared_ptr<T> makeDefault() {
  return std::make_shared<T>();
}

// The engine objects that the services reach through the adapter; an object the adapter already
// holds is kept.
void ensureEngineObjects(BridgeAdapter& adapter) {
  ensureSlot(adapter, BridgeAdapter::kSelectionCollectionSlot, &makeDefault<selection::SelectionCollection>);
  ensureSlot(adapter, BridgeAdapter::kPageKeyedMapSlot, &makeDefault<ui::PageKeyedMap>);
  ensureSlot(adapter, BridgeAdapter::kEditTargetsSlot, &makeDefault<foundation::EditTargetHolder>);
  ensureSlot(adapter, BridgeAdapter::kEditorSettingsSlot, &makeDefault<foundation::EditorSettings>);
  ensureSlot(adapter, BridgeAdapter::kInteractionStateSlot, &makeDefault<ui::InteractionState>);
  ensureSlot(adapter, BridgeAdapter::kResourceCollectionSlot, &makeDefault<foundation::ResourceCollection>);
  ensureSlot<ui::CursorVisibilitySwitch>(adapter, BridgeAdapter::kCursorsSlot, [] {
    auto cursors = std::make_shared<ui::CursorVisibilitySwitch>();
    cursors->state = std::make_shared<ui::CursorState>();
    cursors->observers = std::make_shared<std::vector<ui::CursorObserver>>();
    return cursors;
  });
  ensureSlot(adapter, BridgeAdapter::kViewLayoutSlot, &makeDefault<ui::ViewLayoutSlot>);
  ensureSlot(adapter, BridgeAdapter::kDevelopTriggerSlot, &makeDefault<behavior::DevelopHighlightTrigger>);
  ensureSlot(adapter, BridgeAdapter::kDevelopHighlightsSlot,
             &makeDefault<behavior::DevelopHighlightCollection>);
  ensureSlot<behavior::ExportResourceHolder>(adapter, BridgeAdapter::kExportResourcesSlot, [] {
    auto holder = std::make_shared<behavior::ExportResourceHolder>();
    holder->exportListeners = std::make_shared<behavior::ExportListenerList>();
    return holder;
  });
  ensureSlot(adapter, BridgeAdapter::kEditAccessSlot, &makeDefault<ui::EditAccessState>);
  ensureSlot(adapter, BridgeAdapter::kSelectionControlSlot,
             &makeDefault<behavior::SelectionControlCollection>);
  ensureSlot(adapter, BridgeAdapter::kEditAccessTriggerSlot, &makeDefault<ui::EditAccessTrigger>);
}

// The bridge's own part in motion playback.
class BridgeMotionDelegate : public motion::MotionDelegate {
 public:
  std::string name() const override { return "BridgeMotionDelegate"; }
};

}  // namespace

void init(const std::shared_ptr<dataproc::DataProc>& dataProc, const std::shared_ptr<logic::Logic>& logic,
          const std::shared_ptr<ui::UI>& ui, const std::shared_ptr<logging::Logger>& logger) {
  auto adapter = BridgeAdapter::instance();
  adapter->setUi(ui);
  ensureEngineObjects(*adapter);

  std::shared_ptr<dataproc::NodeTree> tree = dataProc ? dataProc->tree() : nullptr;
  auto currentPage = adapter->get<ui::CurrentPageSlot>(BridgeAdapter::kContextCollectionSlot);
  if (!currentPage) currentPage = std::make_shared<ui::CurrentPageSlot>();
  auto source = std::make_shared<EditorEvent>(tree, currentPage);
  ui::setWordTokenizer(std::make_shared<WordTokenizer>());

  if (tree) {
    tree->setCacheEvictionEnabled(true);
    tree->setCacheEvictionLimit(kNodeCacheCapacity);
  }
  if (dataProc && dataProc->collab()) {
    dataProc->collab()->setOfflineIODelegate(std::make_unique<JsOfflineDataIODelegate>());
    dataProc->collab()->addObserver(source);
  }
  if (dataProc && dataProc->sharedList()) dataProc->sharedList()->addListener(source);
  if (tree && tree->editor()) tree->editor()->addObserver(source);
  if (logic) {
    if (auto trigger = logic->autoLayoutCanvasTrigger()) trigger->addListener(source);
    if (auto comments = logic->commentModule()) comments->trigger()->addListener(source);
  }
  if (ui && ui->perfHintTrigger()) ui->perfHintTrigger()->addListener(source);
  if (logger) logger->setReceiver(source);

  foundation::PerfConfig config;
  config.sampleRate = 1.0;
  config.bufferCapacity = 4096;
  config.enabled = true;
  foundation::PerfRecorder::instance().init(config);
  foundation::PerfRecorder::instance().addSink(std::make_shared<SentrySink>(adapter->jsUtilRegistry()));
  foundation::PerfRecorder::instance().addSink(DebugSink::instance());

  adapter->set(BridgeAdapter::kContextCollectionSlot, currentPage);
  adapter->configDataProc(dataProc);

  std::shared_ptr<motion::MotionModule> motionModule = logic ? logic->motionModule() : nullptr;
  std::shared_ptr<motion::MotionController> motionController =
      motionModule ? motionModule->controller() : nullptr;
  adapter->setMotionModule(motionModule);
  adapter->setMotionController(motionController);

  std::shared_ptr<interaction::EventCenter> events = ui && ui->shell() ? ui->shell()->eventCenter() : nullptr;
  if (events) {
    events->subscribe("PresentedPageEvent", presentedPageHandler(source));
    importer::AsyncHandlerTaskManager::instance()->init(events);
  }
  if (motionModule) {
    motionModule->trigger()->addListener(source);
    motionModule->setDelegates({std::make_shared<BridgeMotionDelegate>()});
  }
  adapter->setLogger(logger);
  auto paging = makePagingDelegateChain(tree, nullptr, nullptr, nullptr, {});

  std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
  gPagingDelegates = std::move(paging);
}

void collabTick() {
  const foundation::ThreadChannel caller = foundation::CurrentThreadChannel();
  foundation::Enter(
      foundation::TaskChannel::MainQueueAsync,
      [] {
        auto adapter = BridgeAdapter::instance();
        auto dataProc = adapter->dataProc();
        if (dataProc && dataProc->collab()) dataProc->collab()->tick();
        if (auto motionModule = adapter->motionModule()) motionModule->step();
        if (auto controller = adapter->motionController()) controller->step();
        if (dataProc && dataProc->tree()) dataProc->tree()->evictIfEnabled();
      },
      0);
  if (foundation::IsMultiThreaded() && caller != foundation::ThreadChannel::MainQueue &&
      !foundation::OnMainThread()) {
    foundation::WaitIdle(foundation::TaskChannel::MainQueueAsync, 600000);
  }
}

interaction::EventCenter::Handler presentedPageHandler(std::weak_ptr<EditorEvent> source) {
  return [source = std::move(source)](std::shared_ptr<interaction::Event> event, uint64_t) {
    auto self = source.lock();
    if (!self) return interaction::EventDispatchBehavior::Continue;
    std::optional<std::string> pageId;
    uint64_t sequence = 0;
    if (event && event->name() == "PresentedPageEvent") {
      if (auto* presented = dynamic_cast<interaction::PresentedPageEvent*>(event.get())) {
        pageId = presented->pageId;
        sequence = presented->frameSequence;
      }
    }
    self->flushPendingCurrentPageChange(pageId, sequence);
    return interaction::EventDispatchBehavior::Continue;
  };
}

std::shared_ptr<EditorEvent> editorEventSource() {
  std::lock_guard lock(gSourceMutex);
  return gSource;
}

std::shared_ptr<dataproc::CompositePagingDelegate> pagingDelegates() {
  std::lock_guard lock(gSourceMutex);
  return gPagingDelegates;
}

}  // namespace bridge
