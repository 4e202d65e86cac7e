#pragma once

#include <memory>
#include <string>

#include "entity/src/utils/node_id.h"
#include "foundation/src/utils/edit_target.h"

namespace dataproc {
class NodeTree;
class DisplayReader;
}  // namespace dataproc

namespace behavior {

// One frame title as the overlays show it.
struct Title {
  std::string text;
  bool editing = false;
};

// Operates the frame titles and their dimension labels over the editor's modules.
class TitleOperator {
 public:
  TitleOperator(const std::shared_ptr<void>& first, const std::shared_ptr<void>& contexts,
                const std::shared_ptr<void>& selections, const std::shared_ptr<void>& textLayout,
                const std::shared_ptr<void>& pageStates, const std::shared_ptr<dataproc::NodeTree>& tree,
                const std::shared_ptr<void>& seventh, const std::shared_ptr<void>& eighth,
                const std::shared_ptr<dataproc::DisplayReader>& displayReader);
  ~TitleOperator();
  TitleOperator(const TitleOperator&) = delete;
  TitleOperator& operator=(const TitleOperator&) = delete;

  // Refreshes the dimension labels shown with frame titles.
  void updateDimensionLabel(entity::NodeIdMap<Title> titles);
  // Ends the on-canvas title editing of the frame.
  void removeFrameTitleEditData(const entity::NodeIdPtr& frame);

  const std::shared_ptr<dataproc::DisplayReader>& displayReader() const { return displayReader_; }
  uint64_t dimensionLabelUpdates() const { return dimensionLabelUpdates_; }
  static uint64_t& processDimensionLabelUpdates();

 private:
  std::shared_ptr<void> first_, contexts_, selections_, textLayout_, pageStates_;
  std::shared_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<void> seventh_, eighth_;
  std::shared_ptr<dataproc::DisplayReader> displayReader_;
  foundation::NodeRef* nodeRefs_ = nullptr;
  entity::NodeIdMap<Title> titles_;
  uint64_t dimensionLabelUpdates_ = 0;
};

}  // namespace behavior
