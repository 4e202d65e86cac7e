#include "platform/cef/src/cef_values.h"

#include <algorithm>
#include <cstring>

namespace cef {

CefValueType slotType(const ValueSlot& slot) {
  static constexpr CefValueType kTypes[] = {VTYPE_INVALID, VTYPE_NULL,       VTYPE_BOOL,
                                            VTYPE_INT,     VTYPE_DOUBLE,     VTYPE_STRING,
                                            VTYPE_BINARY,  VTYPE_DICTIONARY, VTYPE_LIST};
  return kTypes[slot.index()];
}

ValueSlot copySlot(const ValueSlot& slot) {
  if (auto* b = std::get_if<CefRefPtr<CefBinaryValue>>(&slot)) return *b ? (*b)->Copy() : *b;
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&slot)) return *d ? (*d)->Copy() : *d;
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&slot)) return *l ? (*l)->Copy() : *l;
  return slot;
}

namespace {

template <class T>
T slotGet(const ValueSlot* slot) {
  if (!slot) return T();
  if (auto* v = std::get_if<T>(slot)) return *v;
  return T();
}

// CEF reads an int slot as a double too.
double slotDouble(const ValueSlot* slot) {
  if (!slot) return 0;
  if (auto* d = std::get_if<double>(slot)) return *d;
  if (auto* i = std::get_if<int>(slot)) return *i;
  return 0;
}

void freeze(ValueSlot& slot) {
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&slot); d && *d) (*d)->setReadOnly();
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&slot); l && *l) (*l)->setReadOnly();
}

}  // namespace
}  // namespace cef

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t size) {
  if (!data || size == 0) return nullptr;
  CefRefPtr<CefBinaryValue> v = new CefBinaryValue();
  auto* p = static_cast<const unsigned char*>(data);
  v->bytes_.assign(p, p + size);
  return v;
}

size_t CefBinaryValue::GetData(void* buffer, size_t size, size_t offset) const {
  if (!buffer || offset >= bytes_.size()) return 0;
  size_t n = std::min(size, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, n);
  return n;
}

CefRefPtr<CefListValue> CefListValue::Create() {
  return new CefListValue();
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> out = Create();
  for (const auto& s : slots_) out->slots_.push_back(cef::copySlot(s));
  return out;
}

bool CefListValue::SetSize(size_t size) {
  if (readOnly_) return false;
  slots_.resize(size, nullptr);
  return true;
}

bool CefListValue::Clear() {
  if (readOnly_) return false;
  slots_.clear();
  return true;
}

bool CefListValue::Remove(size_t index) {
  if (readOnly_ || index >= slots_.size()) return false;
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  auto* s = at(index);
  return s ? cef::slotType(*s) : VTYPE_INVALID;
}

bool CefListValue::GetBool(size_t index) const {
  return cef::slotGet<bool>(at(index));
}
int CefListValue::GetInt(size_t index) const {
  return cef::slotGet<int>(at(index));
}
double CefListValue::GetDouble(size_t index) const {
  return cef::slotDouble(at(index));
}
CefString CefListValue::GetString(size_t index) const {
  return cef::slotGet<CefString>(at(index));
}
CefRefPtr<CefBinaryValue> CefListValue::GetBinary(size_t index) const {
  return cef::slotGet<CefRefPtr<CefBinaryValue>>(at(index));
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(size_t index) const {
  return cef::slotGet<CefRefPtr<CefDictionaryValue>>(at(index));
}
CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  return cef::slotGet<CefRefPtr<CefListValue>>(at(index));
}

bool CefListValue::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) {
  return value && set(index, std::move(value));
}
bool CefListValue::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) {
  return value && set(index, std::move(value));
}
bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) {
  return value && value.get() != this && set(index, std::move(value));
}

bool CefListValue::set(size_t index, cef::ValueSlot slot) {
  if (readOnly_) return false;
  if (index >= slots_.size()) slots_.resize(index + 1, nullptr);
  slots_[index] = std::move(slot);
  return true;
}

void CefListValue::setReadOnly() {
  readOnly_ = true;
  for (auto& s : slots_) cef::freeze(s);
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new CefDictionaryValue();
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool excludeEmptyChildren) const {
  CefRefPtr<CefDictionaryValue> out = Create();
  for (const auto& [k, s] : slots_) {
    if (excludeEmptyChildren) {
      auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&s);
      auto* l = std::get_if<CefRefPtr<CefListValue>>(&s);
      if ((d && *d && (*d)->GetSize() == 0) || (l && *l && (*l)->GetSize() == 0)) continue;
    }
    out->slots_.emplace(k, cef::copySlot(s));
  }
  return out;
}

bool CefDictionaryValue::Clear() {
  if (readOnly_) return false;
  slots_.clear();
  return true;
}

bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  for (const auto& kv : slots_) keys.push_back(kv.first);
  return true;
}

bool CefDictionaryValue::Remove(const CefString& key) {
  return !readOnly_ && slots_.erase(key) != 0;
}

CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  auto* s = at(key);
  return s ? cef::slotType(*s) : VTYPE_INVALID;
}

const cef::ValueSlot* CefDictionaryValue::at(const CefString& key) const {
  auto it = slots_.find(key);
  return it == slots_.end() ? nullptr : &it->second;
}

bool CefDictionaryValue::GetBool(const CefString& key) const {
  return cef::slotGet<bool>(at(key));
}
int CefDictionaryValue::GetInt(const CefString& key) const {
  return cef::slotGet<int>(at(key));
}
double CefDictionaryValue::GetDouble(const CefString& key) const {
  return cef::slotDouble(at(key));
}
CefString CefDictionaryValue::GetString(const CefString& key) const {
  return cef::slotGet<CefString>(at(key));
}
CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& key) const {
  return cef::slotGet<CefRefPtr<CefBinaryValue>>(at(key));
}
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  return cef::slotGet<CefRefPtr<CefDictionaryValue>>(at(key));
}
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  return cef::slotGet<CefRefPtr<CefListValue>>(at(key));
}

bool CefDictionaryValue::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  return value && set(key, std::move(value));
}
bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  return value && value.get() != this && set(key, std::move(value));
}
bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  return value && set(key, std::move(value));
}

bool CefDictionaryValue::set(const CefString& key, cef::ValueSlot slot) {
  if (readOnly_) return false;
  slots_[key] = std::move(slot);
  return true;
}

void CefDictionaryValue::setReadOnly() {
  readOnly_ = true;
  for (auto& kv : slots_) cef::freeze(kv.second);
}
