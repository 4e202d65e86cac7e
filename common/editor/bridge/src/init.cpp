#include "bridge/src/init.h"

#include <mutex>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/metrics_sinks.h"
#include "bridge/src/api/editor_event/editor_event.h"
#include "bridge/src/storage/js_offline_data_io_delegate.h"
#include "dataproc/src/collab/collab.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"
#include "foundation/src/perf_recorder.h"
#include "foundation/src/thread_pool.h"
#include "logging/src/logger.h"
#include "ui/src/current_page_slot.h"

namespace bridge {

namespace {

constexpr uint64_t kNodeCacheCapacity = 150000;

std::mutex gSourceMutex;
std::shared_ptr<EditorEvent> gSource;

}  // namespace

void init(const std::shared_ptr<dataproc::DataProc>& dataProc, const std::shared_ptr<logic::Logic>&,
          const std::shared_ptr<ui::UI>& ui, const std::shared_ptr<logging::Logger>& logger) {
  auto adapter = BridgeAdapter::instance();
  adapter->setUi(ui);

  std::shared_ptr<dataproc::NodeTree> tree = dataProc ? dataProc->tree() : nullptr;
  auto currentPage = adapter->get<ui::CurrentPageSlot>(BridgeAdapter::kContextCollectionSlot);
  if (!currentPage) currentPage = std::make_shared<ui::CurrentPageSlot>();
  auto source = std::make_shared<EditorEvent>(tree, currentPage);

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
  adapter->setLogger(logger);

  std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
}

void collabTick() {
  const foundation::ThreadChannel caller = foundation::CurrentThreadChannel();
  foundation::Enter(
      foundation::TaskChannel::MainQueueAsync,
      [] {
        auto adapter = BridgeAdapter::instance();
        auto dataProc = adapter->dataProc();
        if (!dataProc) return;
        if (auto collab = dataProc->collab()) collab->tick();
        if (auto tree = dataProc->tree()) tree->evictIfEnabled();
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

}  // namespace bridge
