#pragma once

#include <list>
#include <memory>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

class Program;

// A compiled program: its render pipeline and the uniform blocks its processors fill per draw.
// Shared by the global cache and the draws using it.
class Program {
 public:
  Program(std::shared_ptr<RenderPipeline> pipeline, std::unique_ptr<UniformData> vertexUniformData,
          std::unique_ptr<UniformData> fragmentUniformData)
      : pipeline_(std::move(pipeline)),
        vertexUniformData_(std::move(vertexUniformData)),
        fragmentUniformData_(std::move(fragmentUniformData)) {}

  const std::shared_ptr<RenderPipeline>& getPipeline() const { return pipeline_; }
  // Null for a stage without uniforms and for stages other than vertex and fragment.
  UniformData* getUniformData(ShaderStage stage) const;
  const BytesKey& programKey() const { return programKey_; }

 private:
  friend class GlobalCache;

  BytesKey programKey_;
  std::list<Program*>::iterator cachedPosition_;
  std::shared_ptr<RenderPipeline> pipeline_;
  std::unique_ptr<UniformData> vertexUniformData_;
  std::unique_ptr<UniformData> fragmentUniformData_;
};

}  // namespace vexa
