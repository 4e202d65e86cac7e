#pragma once

#include <memory>

#include "dataproc/src/placement/paging_delegate.h"
#include "interaction/src/event_center.h"

namespace dataproc {
class DataProc;
}  // namespace dataproc
namespace logic {
class Logic;
}  // namespace logic
namespace ui {
class UI;
}  // namespace ui
namespace logging {
class Logger;
}  // namespace logging

namespace bridge {

class EditorEvent;

// Connects the bridge to a freshly built engine, once per engine on its main thread: fills the
// adapter (making the engine objects it does not hold yet), creates the editor event source and
// attaches it to the document tree, the collaboration client, the bridge logger, the auto-layout
// canvas, comment and motion triggers of the logic and the perf-hint trigger of the UI, gives the
// collaboration client the page's offline storage, installs the word tokenizer, builds the paging
// delegates, sizes the tree's node cache, registers the metrics sinks and hands the motion module
// and controller to the adapter. With the UI's event bus it also follows presented frames and
// drives the import tasks. Without a logic or UI module their parts are skipped.
void init(const std::shared_ptr<dataproc::DataProc>& dataProc, const std::shared_ptr<logic::Logic>& logic,
          const std::shared_ptr<ui::UI>& ui, const std::shared_ptr<logging::Logger>& logger);

// The bridge's share of every frame: the collaboration step, the motion module's and controller's
// frame steps and the node cache's eviction, run on the posted main channel while the caller waits.
void collabTick();

// The handler of presented frames on the event bus: hands the presented page and frame number to
// the event source while it lives (no page for an event of another name); never stops delivery.
interaction::EventCenter::Handler presentedPageHandler(std::weak_ptr<EditorEvent> source);

// The event source the last init created (null before).
std::shared_ptr<EditorEvent> editorEventSource();

// The paging delegates the last init assembled, for the paging code (null before).
std::shared_ptr<dataproc::CompositePagingDelegate> pagingDelegates();

}  // namespace bridge
