#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/placement/paging_delegate.h"

namespace bridge {

// Assembles the document's paging delegates in their fixed order: components (when the relation
// store is given), instance dependencies, shared styles (when the style index is given), variables
// (when the variable source is given and yields an index), the caller's further delegates, and
// layout last. The further delegates are moved out of the caller's list.
std::shared_ptr<dataproc::CompositePagingDelegate> makePagingDelegateChain(
    const std::shared_ptr<dataproc::NodeTree>& tree,
    const std::shared_ptr<instance::InstanceRelation>& relations,
    const dataproc::VariableConsumerSource* variables,
    const std::shared_ptr<dataproc::StyleConsumerIndex>& styles,
    std::vector<std::shared_ptr<dataproc::PagingDelegate>>&& further);

}  // namespace bridge
