#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/src/trigger.h"
#include "schema_gen/schema.h"

namespace logic {

// A comment marker: where it sits, the node it is pinned to and its offset there, a flag and a
// second node.
struct CommentRecord {
  std::shared_ptr<Schema::Vector> position;
  std::string nodeId;
  std::shared_ptr<Schema::Vector> nodeOffset;
  uint8_t flag = 0;
  std::string secondNodeId;
};

class CommentListener {
 public:
  virtual ~CommentListener() = default;
  virtual std::string name() const = 0;
  virtual void onComment(const CommentRecord& record) = 0;
};

class CommentTrigger : public foundation::Trigger<CommentListener> {
 public:
  CommentTrigger() : Trigger("CommentTrigger") {}
  void notifyComment(const CommentRecord& record) const {
    notify([&](CommentListener& listener) { listener.onComment(record); });
  }
};

// The comments of one engine; owns the trigger through which comment markers are announced.
class CommentModule {
 public:
  CommentModule() : trigger_(std::make_shared<CommentTrigger>()) {}
  std::shared_ptr<CommentTrigger> trigger() const { return trigger_; }

 private:
  std::shared_ptr<CommentTrigger> trigger_;
};

}  // namespace logic
