#pragma once
// Reference counting as the CEF interfaces use it: every shared object derives (virtually) from
// CefBaseRefCounted and is held by CefRefPtr. The count lives in the base, so a class only
// writes IMPLEMENT_REFCOUNTING(Name) for the familiar shape; the macro adds nothing.

#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted {
 public:
  CefBaseRefCounted() = default;
  CefBaseRefCounted(const CefBaseRefCounted&) = delete;
  CefBaseRefCounted& operator=(const CefBaseRefCounted&) = delete;

  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Returns true when this call released the last reference and deleted the object.
  bool Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const { return refs_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return refs_.load(std::memory_order_acquire) >= 1; }

 protected:
  virtual ~CefBaseRefCounted() = default;

 private:
  mutable std::atomic<int> refs_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName) \
 private:                                \
  friend class CefRefPtr<ClassName>

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CefRefPtr(const CefRefPtr& o) : CefRefPtr(o.p_) {}
  CefRefPtr(CefRefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& o) : CefRefPtr(o.get()) {}
  template <class U>
  CefRefPtr(CefRefPtr<U>&& o) noexcept : p_(o.release()) {}
  ~CefRefPtr() {
    if (p_) p_->Release();
  }

  CefRefPtr& operator=(CefRefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { CefRefPtr().swap(*this); }
  void swap(CefRefPtr& o) noexcept { std::swap(p_, o.p_); }
  // Gives up the reference without releasing it.
  T* release() { return std::exchange(p_, nullptr); }

  friend bool operator==(const CefRefPtr& a, const CefRefPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const CefRefPtr& a, std::nullptr_t) { return a.p_ == nullptr; }
  friend bool operator<(const CefRefPtr& a, const CefRefPtr& b) { return a.p_ < b.p_; }

 private:
  T* p_ = nullptr;
};
