#include "vexa/src/core/unique_id.h"

#include <algorithm>
#include <cstring>

#include "vexa/src/core/bytes_key.h"

namespace vexa {

namespace {

// Next value of counter, starting at 1 and skipping 0 after wrapping.
uint32_t nextNonZero(std::atomic<uint32_t>& counter) {
  uint32_t id;
  do {
    id = counter.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

}  // namespace

uint32_t UniqueID::Next() {
  static std::atomic<uint32_t> counter{1};
  return nextNonZero(counter);
}

UniqueDomain* UniqueDomain::Make() {
  static std::atomic<uint32_t> counter{1};
  auto* domain = new UniqueDomain();
  domain->uniqueID = nextNonZero(counter);
  return domain;
}

void UniqueDomain::unref() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

ResourceKey::~ResourceKey() {
  delete[] data_;
}

ResourceKey::ResourceKey(const ResourceKey& other) {
  if (other.count_ > 0) {
    auto* words = new uint32_t[other.count_];
    std::memcpy(words, other.data_, other.count_ * sizeof(uint32_t));
    adopt(words, other.count_);
  }
}

ResourceKey& ResourceKey::operator=(const ResourceKey& other) {
  if (this == &other) {
    return *this;
  }
  uint32_t* words = nullptr;
  if (other.count_ > 0) {
    words = new uint32_t[other.count_];
    std::memcpy(words, other.data_, other.count_ * sizeof(uint32_t));
  }
  adopt(words, other.count_);
  return *this;
}

void ResourceKey::adopt(uint32_t* words, size_t count) {
  delete[] data_;
  data_ = words;
  count_ = words == nullptr ? 0 : count;
}

ScratchKey& ScratchKey::operator=(const BytesKey& bytesKey) {
  if (bytesKey.empty()) {
    adopt(nullptr, 0);
    return *this;
  }
  const size_t count = bytesKey.size() + 1;
  auto* words = new uint32_t[count];
  std::memcpy(words + 1, bytesKey.data(), bytesKey.size() * sizeof(uint32_t));
  words[0] = HashWords(words + 1, bytesKey.size());
  adopt(words, count);
  return *this;
}

uint32_t ResourceKey::HashWords(const uint32_t* words, size_t n) {
  if (n == 0) {
    return 0;
  }
  auto h = static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    h ^= words[i] + 0x9E3779B9u + (h << 6) + (h >> 2);
  }
  return h;
}

bool operator==(const ResourceKey& a, const ResourceKey& b) {
  return a.count_ == b.count_ &&
         (a.count_ == 0 || std::memcmp(a.data_, b.data_, a.count_ * sizeof(uint32_t)) == 0);
}

UniqueKey::UniqueKey(UniqueDomain* domain) : domain_(domain) {
  adopt(new uint32_t[1]{domain->uniqueID}, 1);
}

UniqueKey::~UniqueKey() {
  if (domain_ != nullptr) {
    domain_->unref();
  }
}

UniqueKey::UniqueKey(const UniqueKey& other) : ResourceKey(other), domain_(other.domain_) {
  if (domain_ != nullptr) {
    domain_->ref();
  }
}

UniqueKey& UniqueKey::operator=(const UniqueKey& other) {
  if (this == &other) {
    return *this;
  }
  if (other.domain_ != nullptr) {
    other.domain_->ref();
  }
  if (domain_ != nullptr) {
    domain_->unref();
  }
  domain_ = other.domain_;
  ResourceKey::operator=(other);
  return *this;
}

UniqueKey::UniqueKey(UniqueKey&& other) noexcept : domain_(other.domain_) {
  data_ = other.data_;
  count_ = other.count_;
  other.data_ = nullptr;
  other.count_ = 0;
  other.domain_ = nullptr;
}

UniqueKey& UniqueKey::operator=(UniqueKey&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  if (domain_ != nullptr) {
    domain_->unref();
  }
  adopt(other.data_, other.count_);
  domain_ = other.domain_;
  other.data_ = nullptr;
  other.count_ = 0;
  other.domain_ = nullptr;
  return *this;
}

UniqueKey UniqueKey::Make() {
  return UniqueKey(UniqueDomain::Make());
}

UniqueKey UniqueKey::Append(const UniqueKey& key, const uint32_t* words, size_t n) {
  if (key.empty() || key.domain_ == nullptr) {
    return UniqueKey();
  }
  if (n == 0 || words == nullptr) {
    return key;
  }
  size_t count = std::max<size_t>(key.count_, 2) + n;
  auto* out = new uint32_t[count];
  out[1] = key.domain_->uniqueID;
  if (key.count_ > 2) {
    std::memcpy(out + 2, key.data_ + 2, (key.count_ - 2) * sizeof(uint32_t));
  }
  std::memcpy(out + (count - n), words, n * sizeof(uint32_t));
  out[0] = HashWords(out + 1, count - 1);
  UniqueKey result;
  result.adopt(out, count);
  key.domain_->ref();
  result.domain_ = key.domain_;
  return result;
}

int32_t UniqueKey::useCount() const {
  return domain_ == nullptr ? 0 : domain_->refCount.load(std::memory_order_relaxed);
}

LazyUniqueKey::~LazyUniqueKey() {
  ResetCachedRef(*this);
}

UniqueKey LazyUniqueKey::get() const {
  UniqueDomain* domain = domain_.load(std::memory_order_acquire);
  if (domain == nullptr) {
    UniqueDomain* fresh = UniqueDomain::Make();
    if (domain_.compare_exchange_strong(domain, fresh, std::memory_order_acq_rel)) {
      domain = fresh;
    } else {
      fresh->unref();
    }
  }
  domain->ref();
  return UniqueKey(domain);
}

void ResetCachedRef(LazyUniqueKey& slot) {
  if (UniqueDomain* domain = slot.domain_.exchange(nullptr, std::memory_order_acq_rel)) {
    domain->unref();
  }
}

}  // namespace vexa
