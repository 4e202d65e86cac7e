#include "frontend/desktop/src/render_process/bridge/v8_handler_transport.h"

#include <cstring>
#include <string>
#include <vector>

#include "bridge/include/bridge/base/api_buffer_table.h"
#include "frontend/desktop/src/editor_wrapper/bridge_native.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_api.h"

namespace tovra {

namespace {

// The one argument as a handle or size; false (with "Invalid arguments") when it is not one.
bool singleUInt(const CefV8ValueList& arguments, CefString& exception, uint32_t& value) {
  if (arguments.size() != 1 || !arguments[0]->IsUInt()) {
    exception = "Invalid arguments";
    return false;
  }
  value = arguments[0]->GetUIntValue();
  return true;
}

bool bufferToHandle(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (arguments.size() != 1 || !arguments[0]->IsArrayBuffer()) {
    exception = "Invalid arguments";
    return false;
  }
  const void* data = arguments[0]->GetArrayBufferData();
  const size_t length = arguments[0]->GetArrayBufferByteLength();
  if (!data || length == 0) {
    exception = "Invalid ArrayBuffer";
    return true;
  }
  const uint32_t handle = allocApiBuffer(length);
  void* address = apiBufferData(handle);
  if (!address) {
    // A refused allocation leaves nothing behind in the table.
    if (handle != bridge::ApiBufferTable::kInvalidHandle) freeApiBuffer(handle);
    exception = "Failed to allocate buffer";
    return true;
  }
  std::memcpy(address, data, length);
  retval = CefV8Value::CreateUInt(handle);
  return true;
}

bool handleToBuffer(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  uint32_t handle = 0;
  if (!singleUInt(arguments, exception, handle)) return false;
  if (handle == 0) {
    exception = "Invalid UInt";
    return true;
  }
  void* address = apiBufferData(handle);
  if (!address) {
    exception = "Invalid handle, address is null";
    return true;
  }
  CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBufferWithCopy(address, apiBufferSize(handle));
  freeApiBuffer(handle);
  if (!buffer) {
    exception = "Failed to copy buffer";
    return true;
  }
  retval = buffer;
  return true;
}

bool createBuffer(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  uint32_t size = 0;
  if (!singleUInt(arguments, exception, size)) return false;
  if (size == 0) {
    exception = "Invalid UInt";
    return true;
  }
  retval = CefV8Value::CreateUInt(allocApiBuffer(size));
  return true;
}

bool destroyBuffer(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString& exception) {
  uint32_t handle = 0;
  if (!singleUInt(arguments, exception, handle)) return false;
  if (handle == 0) {
    exception = "Invalid UInt";
    return true;
  }
  freeApiBuffer(handle);
  return true;
}

bool getBufferSize(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  uint32_t handle = 0;
  if (!singleUInt(arguments, exception, handle)) return false;
  if (handle == 0) {
    exception = "Invalid UInt";
    return true;
  }
  retval = CefV8Value::CreateUInt(static_cast<uint32_t>(apiBufferSize(handle)));
  return true;
}

const V8FunctionTable kFunctions({
    {"bufferToHandle", &bufferToHandle},
    {"handleToBuffer", &handleToBuffer},
    {"createBuffer", &createBuffer},
    {"destroyBuffer", &destroyBuffer},
    {"getBufferSize", &getBufferSize},
});

}  // namespace

void V8HandlerTransport::install(CefRefPtr<CefV8Context> context) {
  kFunctions.install(context, new V8HandlerTransport());
}

bool V8HandlerTransport::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                 const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                 CefString& exception) {
  return kFunctions.execute(name, object, arguments, retval, exception);
}

}  // namespace tovra
