#pragma once

#include <memory>

namespace entity {

// The installable source of the factor by which the size scale handler scales a node's size.
// Installed once during the engine's start-up, before it is asked; read without a lock.
class ScaleProvider {
 public:
  virtual ~ScaleProvider() = default;
  virtual float scale() const = 0;

  // Makes `provider` the global one; the previous one is destroyed.
  static void install(std::unique_ptr<ScaleProvider> provider);
  // The installed provider's factor, 1 when none is installed.
  static float current();

 private:
  static std::unique_ptr<ScaleProvider>& slot();
};

}  // namespace entity
