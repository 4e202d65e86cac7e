#pragma once

#include <memory>
#include <string>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "foundation/src/trigger.h"

namespace foundation {

// A listener of render-style changes: its name, the nodes whose render style changed with a
// flag, and a flag alone.
class RenderStyleListener {
 public:
  virtual ~RenderStyleListener() = default;
  virtual std::string name() const = 0;
  virtual void onNodesFlag(const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes, int flag) = 0;
  virtual void onFlag(int flag) = 0;
};

// The trigger through which render-style changes reach their listeners; made with an empty list
// when the editor modules register.
class RenderStyleTrigger : public Trigger<RenderStyleListener> {
 public:
  RenderStyleTrigger() : Trigger<RenderStyleListener>("RenderStyleTrigger") {}
};

}  // namespace foundation
