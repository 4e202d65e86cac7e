#include "vexa/src/gpu/gpu_shape_proxy.h"

namespace vexa {

Context* GPUHairlineProxy::getContext() const {
  if (lineVertexBuffer != nullptr) return lineVertexBuffer->getContext();
  return quadVertexBuffer != nullptr ? quadVertexBuffer->getContext() : nullptr;
}

}  // namespace vexa
