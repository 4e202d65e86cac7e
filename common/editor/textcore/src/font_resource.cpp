#include "textcore/src/font_resource.h"

#include <thread>

namespace textcore {

void FontResourceAdapter::lock() const {
  while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

void FontResourceAdapter::unlock() const {
  busy_.clear(std::memory_order_release);
}

FontResourceAdapter::Map FontResourceAdapter::snapshot() const {
  lock();
  Map copy = fonts_;
  unlock();
  return copy;
}

void FontResourceAdapter::requestLoad(const std::string& key, const std::shared_ptr<FontResource>& font) {
  if (!font) return;
  lock();
  fonts_[key] = font;
  Loader loader = loader_;
  unlock();
  if (loader) loader(key, font);
}

void FontResourceAdapter::setLoader(Loader loader) {
  lock();
  loader_ = std::move(loader);
  unlock();
}

}  // namespace textcore
