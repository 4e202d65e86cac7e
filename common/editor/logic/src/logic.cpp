#include "logic/src/logic.h"

#include "dataproc/src/data_proc.h"

namespace logic {

Logic::Logic(const std::shared_ptr<dataproc::DataProc>& dataProc, std::shared_ptr<void> extra)
    : tree_(dataProc ? dataProc->tree() : nullptr),
      contextCollection_(std::make_shared<foundation::ContextCollection>()),
      extra_(std::move(extra)) {}

}  // namespace logic
