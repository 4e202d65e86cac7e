#pragma once

#include <memory>

#include "vexa/src/gpu/resource.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class Context;

// Makes the resource behind a proxy when its drawing buffer is submitted.
class ResourceTask {
 public:
  explicit ResourceTask(std::shared_ptr<ResourceProxy> proxy) : proxy_(std::move(proxy)) {}
  virtual ~ResourceTask() = default;

  // False without making anything when nobody else holds the proxy any more.
  bool execute(Context* context);

 protected:
  virtual std::shared_ptr<Resource> onMakeResource(Context* context) = 0;

  std::shared_ptr<ResourceProxy> proxy_;
};

// Makes a read-back buffer of a given size.
class ReadbackBufferCreateTask final : public ResourceTask {
 public:
  ReadbackBufferCreateTask(std::shared_ptr<ResourceProxy> proxy, size_t size)
      : ResourceTask(std::move(proxy)), size_(size) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  size_t size_ = 0;
};

}  // namespace vexa
