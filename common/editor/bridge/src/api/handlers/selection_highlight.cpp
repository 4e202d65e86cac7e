#include "bridge/src/api/handlers/selection_highlight.h"

#include "behavior/src/selection_control.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/tree.h"
#include "foundation/src/context/context_collection.h"
#include "foundation/src/utils/node_ancestry.h"
#include "interaction/src/timer.h"
#include "selection/src/selection_collection.h"
#include "ui/src/current_page_slot.h"

namespace bridge {
namespace {

constexpr int64_t kRestoreDelayNs = 2'000'000'000;
constexpr int32_t kDevelopMode = 3;

}  // namespace

void hideSelectionTemporarily(std::shared_ptr<interaction::Timer>& timer) {
  auto adapter = BridgeAdapter::instance();
  auto contexts = adapter->contextCollection();
  auto page = ui::currentPage(contexts);
  if (!page) return;
  auto dataProc = adapter->dataProc();
  auto selections = adapter->selectionCollection();
  auto controls = adapter->selectionControls();
  behavior::SelectionControlFlags{dataProc, page, contexts, selections, controls}.setSelectionHidden(true,
                                                                                                     true);
  if (timer && timer->isActive()) timer->stop();
  std::weak_ptr<dataproc::DataProc> weakDataProc = dataProc;
  std::weak_ptr<foundation::ContextCollection> weakContexts = contexts;
  std::weak_ptr<selection::SelectionCollection> weakSelections = selections;
  std::weak_ptr<behavior::SelectionControlCollection> weakControls = controls;
  timer = std::make_shared<interaction::Timer>(kRestoreDelayNs, false, [=](uint64_t) {
    auto dataProcNow = weakDataProc.lock();
    auto contextsNow = weakContexts.lock();
    auto selectionsNow = weakSelections.lock();
    auto controlsNow = weakControls.lock();
    if (!dataProcNow || !contextsNow || !selectionsNow || !controlsNow) return;
    auto current = ui::currentPage(contextsNow);
    if (!current) return;
    behavior::SelectionControlFlags{dataProcNow, current, contextsNow, selectionsNow, controlsNow}
        .setSelectionHidden(false, true);
  });
  timer->start();
}

void set_develop_highlight_action(const std::shared_ptr<dataproc::NodeTree>& tree,
                                  const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes,
                                  const std::shared_ptr<foundation::ContextCollection>& contexts,
                                  const std::shared_ptr<behavior::DevelopHighlightCollection>& highlights,
                                  const std::shared_ptr<behavior::DevelopHighlightTrigger>& trigger) {
  std::shared_ptr<behavior::DevelopHighlightTrigger> keep = trigger;
  if (!tree || !contexts || !highlights) return;
  if (contexts->editMode() != kDevelopMode) return;
  if (nodes.size() != 1) return;
  auto ancestor =
      foundation::findFarthestAncestor(*tree, nodes.front(), false, [](const auto&) { return true; });
  if (!ancestor) return;
  auto data = std::make_shared<behavior::DevelopHighlightData>();
  data->node = ancestor;
  data->color = behavior::DevelopHighlightData::kColor;
  highlights->set(ui::currentPage(contexts), data);
}

}  // namespace bridge
