#include "dataproc/src/commands/user_changes_command.h"

#include "schema_gen/schema.h"

namespace dataproc {

ChangeSetPtr UserChangesCommand::execute() {
  if (changes_.empty()) return nullptr;
  auto changes = std::make_shared<ChangeSet>();
  changes->kind = 1;
  changes->command = 0;
  changes->origin = 17;
  ChangeItem item;
  item.kind = 104;
  item.payload = std::make_shared<std::vector<std::shared_ptr<Schema::UserChange>>>(changes_);
  changes->items.push_back(std::move(item));
  return changes;
}

}  // namespace dataproc
