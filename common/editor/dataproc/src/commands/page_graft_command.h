#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Turns a page graft (a mutation that carries whole nodes to create at once) into a change set of
// created nodes. Built from the raw message it streams over the bytes twice, collecting the blobs
// first and then decoding one node change at a time, so the decoded message is never held; built
// from an already decoded mutation it works from that.
class PageGraftCommand : public Command {
 public:
  PageGraftCommand(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  explicit PageGraftCommand(std::shared_ptr<Schema::Mutation> mutation) : mutation_(std::move(mutation)) {}

  // One created record per node change of phase created that has a guid, in message order; null
  // when the message cannot be read (the raw bytes are then kept).
  ChangeSetPtr execute();

  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }

 private:
  ChangeSetPtr executeStreaming();
  ChangeSetPtr executeDecoded();

  std::shared_ptr<Schema::Mutation> mutation_;
  std::vector<uint8_t> bytes_;
};

}  // namespace dataproc
