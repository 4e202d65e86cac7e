#pragma once
// Typed value containers of process messages and extra information: lists, dictionaries and
// binary blobs. A nested list or dictionary is held by reference: getting it and changing it
// changes the parent. Copy() is deep.

#include <cstddef>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_string.h"

enum CefValueType {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

class CefListValue;
class CefDictionaryValue;

class CefBinaryValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, size_t size);
  bool IsValid() const { return true; }
  size_t GetSize() const { return bytes_.size(); }
  const void* GetRawData() const { return bytes_.data(); }
  // Copies up to `size` bytes from `offset`; returns the number copied.
  size_t GetData(void* buffer, size_t size, size_t offset) const;
  CefRefPtr<CefBinaryValue> Copy() const { return Create(bytes_.data(), bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

namespace cef {
// One slot of a list or dictionary.
using ValueSlot =
    std::variant<std::monostate, std::nullptr_t, bool, int, double, CefString, CefRefPtr<CefBinaryValue>,
                 CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>;
CefValueType slotType(const ValueSlot& slot);
ValueSlot copySlot(const ValueSlot& slot);
}  // namespace cef

class CefListValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();
  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsReadOnly() const { return readOnly_; }
  CefRefPtr<CefListValue> Copy() const;

  bool SetSize(size_t size);
  size_t GetSize() const { return slots_.size(); }
  bool Clear();
  bool Remove(size_t index);
  CefValueType GetType(size_t index) const;

  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;

  // Setting past the end grows the list; the slots in between are VTYPE_NULL.
  bool SetNull(size_t index) { return set(index, nullptr); }
  bool SetBool(size_t index, bool value) { return set(index, value); }
  bool SetInt(size_t index, int value) { return set(index, value); }
  bool SetDouble(size_t index, double value) { return set(index, value); }
  bool SetString(size_t index, const CefString& value) { return set(index, value); }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(size_t index, CefRefPtr<CefListValue> value);

  // Freezes this list and everything nested in it (a received message is read-only).
  void setReadOnly();

 private:
  bool set(size_t index, cef::ValueSlot slot);
  const cef::ValueSlot* at(size_t index) const { return index < slots_.size() ? &slots_[index] : nullptr; }
  std::vector<cef::ValueSlot> slots_;
  bool readOnly_ = false;
};

class CefDictionaryValue : public virtual CefBaseRefCounted {
 public:
  using KeyList = std::vector<CefString>;
  static CefRefPtr<CefDictionaryValue> Create();
  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsReadOnly() const { return readOnly_; }
  CefRefPtr<CefDictionaryValue> Copy(bool excludeEmptyChildren = false) const;

  size_t GetSize() const { return slots_.size(); }
  bool Clear();
  bool HasKey(const CefString& key) const { return slots_.count(key) != 0; }
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key);
  CefValueType GetType(const CefString& key) const;

  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  bool SetNull(const CefString& key) { return set(key, nullptr); }
  bool SetBool(const CefString& key, bool value) { return set(key, value); }
  bool SetInt(const CefString& key, int value) { return set(key, value); }
  bool SetDouble(const CefString& key, double value) { return set(key, value); }
  bool SetString(const CefString& key, const CefString& value) { return set(key, value); }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

  void setReadOnly();

 private:
  bool set(const CefString& key, cef::ValueSlot slot);
  const cef::ValueSlot* at(const CefString& key) const;
  std::map<CefString, cef::ValueSlot> slots_;
  bool readOnly_ = false;
};
