#include "entity/src/utils/scale_provider.h"

namespace entity {

std::unique_ptr<ScaleProvider>& ScaleProvider::slot() {
  static std::unique_ptr<ScaleProvider> provider;
  return provider;
}

void ScaleProvider::install(std::unique_ptr<ScaleProvider> provider) {
  slot() = std::move(provider);
}

float ScaleProvider::current() {
  const auto& provider = slot();
  return provider ? provider->scale() : 1.0f;
}

}  // namespace entity
