#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// The change set of mutations: one change record per node change, in order, with its blobs
// resolved against its mutation's list (a node change that refers outside the list is dropped, with
// a report). Null when there are no mutations.
ChangeSetPtr mutationChangeSet(const std::vector<std::shared_ptr<Schema::Mutation>>& mutations, int32_t kind);

// Carries one batch of offline changes into the document. Its change set is of kind 2, which the
// collaboration client collects for sending once the whole offline round succeeded.
class OfflineCommand : public Command {
 public:
  explicit OfflineCommand(std::vector<std::shared_ptr<Schema::Mutation>> mutations)
      : mutations_(std::move(mutations)) {}

  // Null when the command holds no mutations.
  ChangeSetPtr execute();

  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }

 private:
  std::vector<std::shared_ptr<Schema::Mutation>> mutations_;
};

}  // namespace dataproc
