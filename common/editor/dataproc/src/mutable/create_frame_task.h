#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/tree/guid_generator.h"
#include "vexa/src/core/point.h"

namespace dataproc {

// Makes one empty frame of a given name and size and inserts it under a page, centred on an anchor
// point (the page view's point) and pushed right past the page's children it would overlap.
class CreateFrameTask : public Task {
 public:
  static constexpr float kGap = 40.0f;

  CreateFrameTask(vexa::Point anchor, const std::shared_ptr<NodeTree>& tree,
                  std::shared_ptr<Commander> commander, std::shared_ptr<GUIDGenerator> guids, NodePtr page)
      : Task(tree),
        anchor_(anchor),
        nodeTree_(tree),
        commander_(std::move(commander)),
        guids_(std::move(guids)),
        page_(std::move(page)) {}

  // An empty name takes the next default frame name of the page.
  void setFrame(std::string name, float width, float height, int32_t index) {
    name_ = std::move(name);
    width_ = width;
    height_ = height;
    index_ = index;
  }
  void perform() override;
  const NodePtr& createdNode() const { return created_; }

 private:
  vexa::Point anchor_;
  std::shared_ptr<NodeTree> nodeTree_;
  std::shared_ptr<Commander> commander_;
  std::shared_ptr<GUIDGenerator> guids_;
  NodePtr page_;
  float width_ = 0;
  float height_ = 0;
  int32_t index_ = -1;
  std::string name_;
  NodePtr created_;
};

}  // namespace dataproc
