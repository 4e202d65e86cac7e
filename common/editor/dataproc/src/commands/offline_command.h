#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Carries mutations into the document: its change set holds one change record per node change, in
// order, with the node change's blobs resolved against its mutation's list (one that refers outside
// the list is dropped, with a report). Null when there are no mutations.
class MutationListCommand : public Command {
 public:
  ChangeSetPtr execute();

  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }

 protected:
  // `kind` is the change set's; `logged` writes the offline execute line.
  MutationListCommand(std::vector<std::shared_ptr<Schema::Mutation>> mutations, int32_t kind, bool logged)
      : mutations_(std::move(mutations)), kind_(kind), logged_(logged) {}

 private:
  std::vector<std::shared_ptr<Schema::Mutation>> mutations_;
  int32_t kind_;
  bool logged_;
};

// One batch of offline changes. Its change set is of kind 2, which the collaboration client
// collects for sending once the whole offline round succeeded.
class OfflineCommand final : public MutationListCommand {
 public:
  explicit OfflineCommand(std::vector<std::shared_ptr<Schema::Mutation>> mutations)
      : MutationListCommand(std::move(mutations), 2, true) {}
};

// Another user's mutation, or the server's placement of our own nodes (kind 1).
class RemoteMutationCommand final : public MutationListCommand {
 public:
  explicit RemoteMutationCommand(std::vector<std::shared_ptr<Schema::Mutation>> mutations)
      : MutationListCommand(std::move(mutations), 1, false) {}
};

}  // namespace dataproc
