#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Carries the presence entries of a user-changes message: one record of kind 104 whose payload is
// the list of entries.
class UserChangesCommand : public Command {
 public:
  explicit UserChangesCommand(std::vector<std::shared_ptr<Schema::UserChange>> changes)
      : changes_(std::move(changes)) {}

  // Null when there are no entries.
  ChangeSetPtr execute();

  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }

 private:
  std::vector<std::shared_ptr<Schema::UserChange>> changes_;
};

}  // namespace dataproc
