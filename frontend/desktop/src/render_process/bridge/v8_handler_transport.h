#pragma once
// The page's buffer transport on window.cefExtension: moves bytes between ArrayBuffers and the
// native buffers named by 32-bit handles.

#include "platform/cef/src/cef_v8.h"

namespace tovra {

class V8HandlerTransport : public CefV8Handler {
 public:
  // Adds bufferToHandle, handleToBuffer, createBuffer, destroyBuffer and getBufferSize.
  static void install(CefRefPtr<CefV8Context> context);
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8HandlerTransport);
};

}  // namespace tovra
