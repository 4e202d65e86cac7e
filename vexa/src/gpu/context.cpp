#include "vexa/src/gpu/context.h"

#include "vexa/src/core/unique_id.h"

namespace vexa {

Context::Context(Device* device, GPU* gpu) : device_(device), gpu_(gpu), uniqueID_(UniqueID::Next()) {}

Context::~Context() = default;

}  // namespace vexa
