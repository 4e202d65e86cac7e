#pragma once

#include <list>

#include "vexa/src/gpu/released_resource_queue.h"

namespace vexa {

class GLGPU;

// The base of every OpenGL object a GLGPU makes. Its GL names are deleted by onReleaseGPU on the
// context's thread; its destructor makes no GL call.
class GLResource : public ReturnableObject {
 protected:
  virtual void onReleaseGPU(GLGPU* gpu) = 0;

 private:
  friend class GLGPU;
  std::list<GLResource*>::iterator position_;
};

}  // namespace vexa
