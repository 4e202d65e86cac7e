#include "cef_view/client/v8_list_copy.h"

#include <vector>

namespace cefview {

namespace {

// `path` holds the arrays being copied, outermost first.
void copyArray(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target,
               std::vector<CefRefPtr<CefV8Value>>& path);

void copyValue(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value,
               std::vector<CefRefPtr<CefV8Value>>& path) {
  if (!value || !target) return;
  const size_t slot = static_cast<size_t>(index);
  if (value->IsArray()) {
    if (static_cast<int>(path.size()) >= kMaxV8ListDepth) return;
    for (const CefRefPtr<CefV8Value>& outer : path)
      if (outer->IsSame(value)) return;
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    copyArray(value, nested, path);
    target->SetList(slot, nested);
  } else if (value->IsString()) {
    target->SetString(slot, value->GetStringValue());
  } else if (value->IsBool()) {
    target->SetBool(slot, value->GetBoolValue());
  } else if (value->IsInt()) {
    target->SetInt(slot, value->GetIntValue());
  } else if (value->IsDouble()) {
    target->SetDouble(slot, value->GetDoubleValue());
  }
}

void copyArray(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target,
               std::vector<CefRefPtr<CefV8Value>>& path) {
  if (!source || !target || !source->IsArray()) return;
  const int length = source->GetArrayLength();
  target->SetSize(static_cast<size_t>(length < 0 ? 0 : length));
  path.push_back(source);
  for (int i = 0; i < length; ++i) copyValue(target, i, source->GetValue(i), path);
  path.pop_back();
}

}  // namespace

void copyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target) {
  std::vector<CefRefPtr<CefV8Value>> path;
  copyArray(source, target, path);
}

void copyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value) {
  std::vector<CefRefPtr<CefV8Value>> path;
  copyValue(target, index, value, path);
}

}  // namespace cefview
