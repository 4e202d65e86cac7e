#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace textcore {

// One font the editor knows by its key ("family_style"): loading (1) until the font's bytes
// arrived, then available (2); other values mean it could not be had.
class FontResource : public std::enable_shared_from_this<FontResource> {
 public:
  static constexpr int32_t kLoading = 1;
  static constexpr int32_t kAvailable = 2;

  explicit FontResource(std::string key) : key_(std::move(key)) {}
  const std::string& key() const { return key_; }
  int32_t state() const { return state_.load(std::memory_order_acquire); }
  void setState(int32_t state) { state_.store(state, std::memory_order_release); }

 private:
  std::string key_;
  std::atomic<int32_t> state_{0};
};

// The font records of the editor, by key. Loading a font is the loader's business: the adapter
// records the request and hands it to the installed loader.
class FontResourceAdapter {
 public:
  using Map = std::unordered_map<std::string, std::shared_ptr<FontResource>>;
  using Loader = std::function<void(const std::string& key, const std::shared_ptr<FontResource>&)>;

  // A copy of the records, taken under the adapter's spin lock.
  Map snapshot() const;
  // Records the font under its key and starts loading it.
  void requestLoad(const std::string& key, const std::shared_ptr<FontResource>& font);
  void setLoader(Loader loader);

 private:
  void lock() const;
  void unlock() const;
  mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  Map fonts_;
  Loader loader_;
};

}  // namespace textcore
