#pragma once

#include <memory>

#include "schema_gen/schema.h"

namespace foundation {

// The font of new text and of canvas labels: a new record on every call, owned by the caller.
std::shared_ptr<Schema::FontName> DefaultFontFamily();

}  // namespace foundation
