#include "dataproc/src/mutable/variant_set_updater.h"

#include <algorithm>

#include "dataproc/src/component_membership.h"
#include "entity/src/pools/entity_pools.h"

namespace dataproc {

namespace {

constexpr uint32_t kComponentType = 15;
constexpr uint32_t kValueOrdersField = 108;

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t begin = s.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(ws);
  return s.substr(begin, end - begin + 1);
}

std::vector<std::string> childNames(ITree& tree, const NodePtr& set) {
  std::vector<std::string> names;
  for (const NodePtr& child : tree.getChildren(set).toVector()) {
    if (child) names.push_back(child->name());
  }
  return names;
}

}  // namespace

std::shared_ptr<KeyValueList> parse_key_value_string(const std::string& text) {
  auto out = std::make_shared<KeyValueList>();
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (size_t eq = part.find('='); eq != std::string::npos)
      out->emplace_back(trim(part.substr(0, eq)), trim(part.substr(eq + 1)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

ValueOrders computeValueOrders(const std::vector<std::shared_ptr<KeyValueList>>& parsed) {
  std::vector<std::pair<std::string, std::vector<std::string>>> orders;
  for (const auto& pairs : parsed) {
    if (!pairs) continue;
    for (const auto& [key, value] : *pairs) {
      auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.first == key; });
      if (it == orders.end()) it = orders.insert(orders.end(), {key, {}});
      if (std::find(it->second.begin(), it->second.end(), value) == it->second.end())
        it->second.push_back(value);
    }
  }
  ValueOrders out;
  for (auto& [property, values] : orders) {
    auto order = std::make_shared<Schema::StateGroupPropertyValueOrder>();
    order->set_property(property);
    order->set_values(values);
    out.push_back(std::move(order));
  }
  return out;
}

ValueOrders computeValueOrders(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<KeyValueList>> parsed;
  for (const std::string& name : names) parsed.push_back(parse_key_value_string(name));
  return computeValueOrders(parsed);
}

std::pair<std::string, std::string> variantNamesFor(const std::string& name) {
  std::string entered = name.find('=') == std::string::npos ? "Property 1=" + name : name;
  return {entered, name};
}

void write_value_orders(entity::SharedProperty& property, const ValueOrders& orders) {
  auto pools = entity::globalEntityPools();
  property.set(kValueOrdersField, pools ? pools->internAny(kValueOrdersField, orders) : entity::kNoId);
}

bool VariantSetUpdater::setIsComponentSet() const {
  return set_ && is_component_set(set_);
}

void VariantSetUpdater::commit() {
  {
    SetPropertiesTask task(editor_, pending_, true);
    task.perform();
  }
  pending_.clear();
}

void VariantSetUpdater::onComponentEntered(const NodePtr& node) {
  if (nodeTypeOf(node) != kComponentType || !set_) return;
  std::shared_ptr<ITree> working = tree();
  NodePtr parent = working ? working->getParent(node) : nullptr;
  if (!parent || !is_component_set(parent) || !sameId(parent->nodeId(), set_->nodeId())) return;
  const std::string name = node->name();
  const std::string entered = variantNamesFor(name).first;
  if (entered != name) {
    auto change = std::make_shared<entity::SharedProperty>();
    entity::set_node_name(*change, entered);
    pending_.emplace_back(node, change);
    commit();
  }
  if (setIsComponentSet()) refreshValueOrdersFromNames();
}

void VariantSetUpdater::onComponentLeft(const NodePtr& node) {
  if (nodeTypeOf(node) != kComponentType) return;
  auto change = std::make_shared<entity::SharedProperty>();
  entity::set_node_name(*change, variantNamesFor(node->name()).second);
  pending_.emplace_back(node, change);
  commit();
  if (setIsComponentSet()) refreshValueOrdersFromNames();
}

void VariantSetUpdater::refreshValueOrdersFromNames() {
  std::shared_ptr<ITree> working = tree();
  if (!set_ || !working) return;
  ValueOrders orders = computeValueOrders(childNames(*working, set_));
  if (orders.empty()) return;
  auto change = std::make_shared<entity::SharedProperty>();
  write_value_orders(*change, orders);
  pending_.emplace_back(set_, change);
  commit();
}

void VariantSetUpdater::refreshValueOrders() {
  std::shared_ptr<ITree> working = tree();
  if (!setIsComponentSet() || !working) return;
  std::vector<std::shared_ptr<KeyValueList>> parsed;
  for (const std::string& name : childNames(*working, set_)) {
    auto pairs = parse_key_value_string(name);
    if (!pairs->empty()) parsed.push_back(std::move(pairs));
  }
  if (parsed.empty()) return;
  ValueOrders orders = computeValueOrders(parsed);
  if (orders.empty()) return;
  auto change = std::make_shared<entity::SharedProperty>();
  write_value_orders(*change, orders);
  pending_.emplace_back(set_, change);
  commit();
}

}  // namespace dataproc
