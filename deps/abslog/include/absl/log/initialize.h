#pragma once

#include "absl/base/config.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

// Makes log prefixes use the local time zone (UTC before this call).
void InitializeLog();

ABSL_NAMESPACE_END
}  // namespace absl
