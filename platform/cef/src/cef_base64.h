#pragma once
// Base64 encoding of bytes (CefBase64Encode): the standard alphabet with "=" padding.

#include <cstddef>

#include "platform/cef/src/cef_string.h"

CefString CefBase64Encode(const void* data, size_t dataSize);
