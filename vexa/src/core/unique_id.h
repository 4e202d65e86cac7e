#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexa {

class UniqueID {
 public:
  // Process-wide id from an atomic counter starting at 1; never 0, even after wrapping.
  // Safe from any thread.
  static uint32_t Next();
};

// The identity shared by a unique key, its copies and the keys appended from it. Its id comes
// from a counter of its own (never 0), not from UniqueID::Next. Freed by the last unref().
struct UniqueDomain {
  // A new domain with a reference count of 1.
  static UniqueDomain* Make();

  void ref() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void unref();

  uint32_t uniqueID = 0;
  std::atomic<int32_t> refCount{1};
};

// Words naming a cache entry. Word 0 is the key's hash (a bare unique key's single word is its
// domain id, which then serves as the hash). Copies own their own words.
class ResourceKey {
 public:
  ResourceKey() = default;
  virtual ~ResourceKey();
  ResourceKey(const ResourceKey& other);
  ResourceKey& operator=(const ResourceKey& other);

  bool empty() const { return count_ == 0; }
  size_t count() const { return count_; }
  const uint32_t* data() const { return data_; }
  // The value hash maps use: word 0, or 0 for an empty key.
  uint32_t hash() const { return count_ == 0 ? 0 : data_[0]; }

  // The hash of n words: h starts at n, then folds each word in order (modulo 2^32).
  static uint32_t HashWords(const uint32_t* words, size_t n);

  friend bool operator==(const ResourceKey& a, const ResourceKey& b);
  friend bool operator!=(const ResourceKey& a, const ResourceKey& b) { return !(a == b); }

 protected:
  // Takes ownership of words (new[]); frees any words held before.
  void adopt(uint32_t* words, size_t count);

  uint32_t* data_ = nullptr;
  size_t count_ = 0;
};

class BytesKey;

// A key describing what a resource is (a texture of a given size and format, say), so that any
// idle resource of that description can be handed out again: [hash of the words, words...]. By
// convention the first word is a type tag.
class ScratchKey : public ResourceKey {
 public:
  ScratchKey() = default;
  ScratchKey(const BytesKey& bytesKey) { *this = bytesKey; }  // NOLINT: keys convert implicitly
  ScratchKey& operator=(const BytesKey& bytesKey);
};

// The hash maps keyed by resource keys use.
struct ResourceKeyHasher {
  size_t operator()(const ResourceKey& key) const { return key.hash(); }
};

// A key naming one particular content. It holds a reference on its domain, so the domain's
// reference count tells how many holders of the identity exist.
class UniqueKey : public ResourceKey {
 public:
  UniqueKey() = default;
  ~UniqueKey() override;
  UniqueKey(const UniqueKey& other);
  UniqueKey& operator=(const UniqueKey& other);
  UniqueKey(UniqueKey&& other) noexcept;
  UniqueKey& operator=(UniqueKey&& other) noexcept;

  // A key of a new domain: one word, the domain's id.
  static UniqueKey Make();
  // key's domain and words followed by n more words; an empty key gives an empty key, and no
  // words give a copy of key.
  static UniqueKey Append(const UniqueKey& key, const uint32_t* words, size_t n);

  // The domain's reference count; 0 for a key without a domain.
  int32_t useCount() const;
  // The domain's id; 0 for a key without a domain.
  uint32_t domainID() const { return domain_ == nullptr ? 0 : domain_->uniqueID; }

 private:
  friend class LazyUniqueKey;
  // Adopts one reference on domain.
  explicit UniqueKey(UniqueDomain* domain);

  UniqueDomain* domain_ = nullptr;
};

// The domain of an object's own unique key, made on first request and published with a
// compare-and-swap from null (a thread that loses the race frees its domain). Safe to read from
// many threads; reset only by the object's owner.
class LazyUniqueKey {
 public:
  LazyUniqueKey() = default;
  ~LazyUniqueKey();
  LazyUniqueKey(const LazyUniqueKey&) = delete;
  LazyUniqueKey& operator=(const LazyUniqueKey&) = delete;

  // A one-word key of the object's domain; equal on every call until the domain is reset.
  UniqueKey get() const;

 private:
  friend void ResetCachedRef(LazyUniqueKey& slot);

  mutable std::atomic<UniqueDomain*> domain_{nullptr};
};

// Releases the domain held in slot; the next get() makes a new one.
void ResetCachedRef(LazyUniqueKey& slot);

}  // namespace vexa
