#include "dataproc/src/display/display_layers.h"

#include "dataproc/src/tree/tree.h"

namespace dataproc {

entity::PropertyReaderPtr DisplayTreeLayer::committedView() const {
  if (!nodeId_) return nullptr;
  std::shared_ptr<ITree> tree = tree_.lock();
  if (!tree) return nullptr;
  NodePtr node = tree->getNodeImpl(nodeId_);
  return node ? node->propertyView() : nullptr;
}

uint32_t DisplayTreeLayer::get(uint32_t field) const {
  auto view = committedView();
  return view ? view->get(field) : 0;
}

bool DisplayTreeLayer::has(uint32_t field, bool inherit) const {
  auto view = committedView();
  return view && view->has(field, inherit);
}

bool DisplayTreeLayer::getInto(uint32_t field, uint32_t& out) const {
  auto view = committedView();
  return view && view->getInto(field, out);
}

entity::ProKeyBitSet DisplayTreeLayer::keys(bool inherit) const {
  auto view = committedView();
  return view ? view->keys(inherit) : entity::ProKeyBitSet();
}

bool DisplayTreeLayer::getOwn(uint32_t field, uint32_t& out) const {
  auto view = committedView();
  return view && view->getOwn(field, out);
}

uint32_t DisplayOverlayLayer::get(uint32_t field) const {
  uint32_t word = 0;
  if (top_ && top_->getOwn(field, word)) return word;
  return below_ ? below_->get(field) : 0;
}

bool DisplayOverlayLayer::has(uint32_t field, bool inherit) const {
  if (top_ && top_->has(field, false)) return true;
  if (!inherit) return false;
  return below_ && below_->has(field, true);
}

bool DisplayOverlayLayer::getInto(uint32_t field, uint32_t& out) const {
  if (top_ && top_->getOwn(field, out)) return true;
  return below_ && below_->getInto(field, out);
}

entity::ProKeyBitSet DisplayOverlayLayer::keys(bool inherit) const {
  entity::ProKeyBitSet out;
  if (top_) out |= top_->keys(false);
  if (inherit && below_) out |= below_->keys(true);
  return out;
}

bool DisplayOverlayLayer::getOwn(uint32_t field, uint32_t& out) const {
  return top_ && top_->getOwn(field, out);
}

const entity::NodeIdPtr& DisplayOverlayLayer::nodeId() const {
  static const entity::NodeIdPtr kNoId;
  return top_ ? top_->nodeId() : kNoId;
}

}  // namespace dataproc
