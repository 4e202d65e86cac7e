#pragma once
// Copies of page values into the argument lists of process messages: arrays become lists
// (nested arrays nested lists), strings, booleans, 32-bit integers and other numbers keep their
// kind, and anything else leaves its entry empty.

#include "platform/cef/src/cef_v8.h"
#include "platform/cef/src/cef_values.h"

namespace cefview {

// Makes `target` as long as `source` (a V8 array) and fills each index from the element there.
// An array that contains itself, directly or further down, or nesting deeper than
// kMaxV8ListDepth, leaves the entry where that happens empty.
void copyV8ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target);
// Stores one value at `index` of `target`.
void copyV8ValueToList(CefRefPtr<CefListValue> target, int index, CefRefPtr<CefV8Value> value);

inline constexpr int kMaxV8ListDepth = 64;

}  // namespace cefview
