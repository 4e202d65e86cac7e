#include "bridge/src/paging_delegate_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>

// The modules behind the paging delegates, as far as the chain needs them: something to hold.
namespace instance {
class InstanceRelation {};
}  // namespace instance
namespace dataproc {
class StyleConsumerIndex {};
class VariableConsumerIndex {};
}  // namespace dataproc

namespace bridge {
namespace {

class FakeVariables : public dataproc::VariableConsumerSource {
 public:
  explicit FakeVariables(std::shared_ptr<dataproc::VariableConsumerIndex> index) : index_(std::move(index)) {}
  std::shared_ptr<dataproc::VariableConsumerIndex> consumerIndex() const override { return index_; }

 private:
  std::shared_ptr<dataproc::VariableConsumerIndex> index_;
};

class CallerDelegate : public dataproc::PagingDelegate {};

// One letter per delegate kind, in chain order.
std::string kinds(const dataproc::CompositePagingDelegate& composite) {
  std::string out;
  for (const auto& d : composite.delegates()) {
    const auto& t = typeid(*d);
    if (t == typeid(dataproc::ComponentPagingDelegate))
      out += 'C';
    else if (t == typeid(dataproc::InstanceDependencyPagingDelegate))
      out += 'I';
    else if (t == typeid(dataproc::SharedStylePagingDelegate))
      out += 'S';
    else if (t == typeid(dataproc::VariablePagingDelegate))
      out += 'V';
    else if (t == typeid(dataproc::LayoutPagingDelegate))
      out += 'L';
    else if (t == typeid(CallerDelegate))
      out += 'x';
    else
      out += '?';
  }
  return out;
}

TEST(PagingDelegateChainTest, MembershipAndOrder) {
  auto relations = std::make_shared<instance::InstanceRelation>();
  auto styles = std::make_shared<dataproc::StyleConsumerIndex>();
  FakeVariables withIndex(std::make_shared<dataproc::VariableConsumerIndex>());
  FakeVariables withoutIndex(nullptr);
  struct Case {
    bool relations;
    const dataproc::VariableConsumerSource* variables;
    bool styles;
    int further;
    const char* expected;
  };
  const Case cases[] = {
      {false, nullptr, false, 0, "IL"},       {true, &withIndex, true, 0, "CISVL"},
      {true, &withIndex, true, 2, "CISVxxL"}, {false, &withoutIndex, false, 1, "IxL"},
      {false, &withIndex, false, 0, "IVL"},   {true, nullptr, true, 1, "CISxL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::shared_ptr<dataproc::PagingDelegate>> further;
    for (int i = 0; i < c.further; ++i) further.push_back(std::make_shared<CallerDelegate>());
    auto firstFurther = further.empty() ? nullptr : further.front();
    auto composite = makePagingDelegateChain(nullptr, c.relations ? relations : nullptr, c.variables,
                                             c.styles ? styles : nullptr, std::move(further));
    ASSERT_TRUE(composite);
    EXPECT_EQ(kinds(*composite), c.expected);
    EXPECT_TRUE(further.empty());
    if (firstFurther) {
      // The caller's own objects sit in the chain, not copies.
      const auto& chain = composite->delegates();
      EXPECT_NE(std::find(chain.begin(), chain.end(), firstFurther), chain.end());
    }
  }
}

TEST(PagingDelegateChainTest, DelegatesHoldTheirModulesAndTheCompositeTheTree) {
  auto relations = std::make_shared<instance::InstanceRelation>();
  auto styles = std::make_shared<dataproc::StyleConsumerIndex>();
  auto variableIndex = std::make_shared<dataproc::VariableConsumerIndex>();
  FakeVariables variables(variableIndex);
  auto tree = dataproc::NodeTree::create();
  auto composite = makePagingDelegateChain(tree, relations, &variables, styles, {});
  EXPECT_EQ(composite->tree(), tree);
  const auto& chain = composite->delegates();
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(std::dynamic_pointer_cast<dataproc::ComponentPagingDelegate>(chain[0])->relations(), relations);
  EXPECT_EQ(std::dynamic_pointer_cast<dataproc::SharedStylePagingDelegate>(chain[2])->index(), styles);
  EXPECT_EQ(std::dynamic_pointer_cast<dataproc::VariablePagingDelegate>(chain[3])->index(), variableIndex);

  // The base hooks leave the sets alone.
  entity::NodeIdSet a, b;
  for (const auto& d : chain) {
    d->collectResidentNodes(tree, a, b);
    d->collectDependencies(tree, a);
    d->collectPageNodes(tree, nullptr, a);
    d->collectLayoutClosure(tree, b);
  }
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace bridge
