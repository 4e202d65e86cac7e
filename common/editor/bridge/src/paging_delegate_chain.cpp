#include "bridge/src/paging_delegate_chain.h"

namespace bridge {

std::shared_ptr<dataproc::CompositePagingDelegate> makePagingDelegateChain(
    const std::shared_ptr<dataproc::NodeTree>& tree,
    const std::shared_ptr<instance::InstanceRelation>& relations,
    const dataproc::VariableConsumerSource* variables,
    const std::shared_ptr<dataproc::StyleConsumerIndex>& styles,
    std::vector<std::shared_ptr<dataproc::PagingDelegate>>&& further) {
  std::vector<std::shared_ptr<dataproc::PagingDelegate>> chain;
  if (relations) chain.push_back(std::make_shared<dataproc::ComponentPagingDelegate>(relations));
  chain.push_back(std::make_shared<dataproc::InstanceDependencyPagingDelegate>());
  if (styles) chain.push_back(std::make_shared<dataproc::SharedStylePagingDelegate>(styles));
  if (variables) {
    if (auto index = variables->consumerIndex()) {
      chain.push_back(std::make_shared<dataproc::VariablePagingDelegate>(std::move(index)));
    }
  }
  for (auto& delegate : further) chain.push_back(std::move(delegate));
  further.clear();
  chain.push_back(std::make_shared<dataproc::LayoutPagingDelegate>());
  return std::make_shared<dataproc::CompositePagingDelegate>(tree, chain);
}

}  // namespace bridge
