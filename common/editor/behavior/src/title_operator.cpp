#include "behavior/src/title_operator.h"

#include "dataproc/src/display/display_reader.h"
#include "dataproc/src/tree/tree.h"

namespace behavior {

TitleOperator::TitleOperator(const std::shared_ptr<void>& first, const std::shared_ptr<void>& contexts,
                             const std::shared_ptr<void>& selections, const std::shared_ptr<void>& textLayout,
                             const std::shared_ptr<void>& pageStates,
                             const std::shared_ptr<dataproc::NodeTree>& tree,
                             const std::shared_ptr<void>& seventh, const std::shared_ptr<void>& eighth,
                             const std::shared_ptr<dataproc::DisplayReader>& displayReader)
    : first_(first),
      contexts_(contexts),
      selections_(selections),
      textLayout_(textLayout),
      pageStates_(pageStates),
      tree_(tree),
      seventh_(seventh),
      eighth_(eighth) {
  if (displayReader) {
    displayReader_ = displayReader;
  } else if (tree_) {
    displayReader_ = dataproc::DisplayReader::create(tree_);
  }
  nodeRefs_ = new foundation::NodeRef(textLayout_);
}

TitleOperator::~TitleOperator() {
  delete nodeRefs_;
}

uint64_t& TitleOperator::processDimensionLabelUpdates() {
  static uint64_t count = 0;
  return count;
}

void TitleOperator::updateDimensionLabel(entity::NodeIdMap<Title> titles) {
  titles_ = std::move(titles);
  ++dimensionLabelUpdates_;
  ++processDimensionLabelUpdates();
}

void TitleOperator::removeFrameTitleEditData(const entity::NodeIdPtr& frame) {
  auto found = titles_.find(frame);
  if (found != titles_.end()) found->second.editing = false;
}

}  // namespace behavior
