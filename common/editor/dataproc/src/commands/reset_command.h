#pragma once

#include "dataproc/src/commands/build_command.h"

namespace dataproc {

// Clears the document ahead of a new version: an empty change set whose command releases the
// tree's memory.
class ResetCommand : public Command {
 public:
  ChangeSetPtr execute() { return makeCommandChangeSet(2); }
  void apply(ChangeSetPtr& changes) override { changes = execute(); }
  void revert(ChangeSetPtr& changes) override { changes.reset(); }
};

}  // namespace dataproc
