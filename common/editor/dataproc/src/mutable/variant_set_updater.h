#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataproc/src/mutable/task.h"
#include "schema_gen/schema.h"

namespace dataproc {

// The key=value pairs of a variant name, in order: split on ',' then '=', both sides trimmed;
// empty when the text is empty or holds no '='.
using KeyValueList = std::vector<std::pair<std::string, std::string>>;
std::shared_ptr<KeyValueList> parse_key_value_string(const std::string& text);

using ValueOrders = std::vector<std::shared_ptr<Schema::StateGroupPropertyValueOrder>>;
// Per property, in order of first appearance, its values in order of first appearance.
ValueOrders computeValueOrders(const std::vector<std::shared_ptr<KeyValueList>>& parsed);
ValueOrders computeValueOrders(const std::vector<std::string>& names);

// The names a component takes on entering a variant set (a name without '=' becomes
// "Property 1=<name>") and on leaving it (kept).
std::pair<std::string, std::string> variantNamesFor(const std::string& name);

// Writes field 108 (stateGroupPropertyValueOrders): the list interned in the published pools,
// 0xFFFFFFFF without pools.
void write_value_orders(entity::SharedProperty& property, const ValueOrders& orders);

// Keeps a variant set consistent when components move in or out: their names in the set's form
// and the set's value orders. Every change is committed through a property-change task.
class VariantSetUpdater : public Task {
 public:
  VariantSetUpdater(std::shared_ptr<NodeTreeEditor> editor, NodePtr set)
      : Task(std::move(editor)), set_(std::move(set)) {}
  void perform() override {}

  void onComponentEntered(const NodePtr& node);
  void onComponentLeft(const NodePtr& node);
  // From the children's parsed names (children whose names hold no pair do not count).
  void refreshValueOrders();
  // From the children's names.
  void refreshValueOrdersFromNames();

 private:
  void commit();
  bool setIsComponentSet() const;

  NodePtr set_;
  NodeChanges pending_;
};

}  // namespace dataproc
