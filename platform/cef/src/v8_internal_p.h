#pragma once
// Internal state behind the CEF V8 classes; shared by cef_v8.cpp and the in-process host.

#include <v8.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cef/src/cef_browser.h"
#include "platform/cef/src/cef_v8.h"

namespace cef {

// A function whose calls go to a CefV8Handler. Owned by the renderer for the isolate's lifetime
// (V8 may still hold the function object after its context is released); `handler` is dropped
// when the owning context is released, after which calls return undefined.
struct NativeFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
};

// One renderer: the isolate and what lives as long as it. Exactly one per thread at a time.
struct RendererCore {
  v8::Isolate* isolate = nullptr;
  // Internal (unique) names of the extensions registered with V8 for this renderer.
  std::vector<std::string> extensionNames;
  std::set<CefString> extensionPublicNames;
  std::deque<std::unique_ptr<NativeFunction>> functions;
  v8::Global<v8::Private> functionKey;
  v8::Global<v8::Value> securityToken;

  static RendererCore* current();
  static void setCurrent(RendererCore* core);
};

struct ValueState;

struct ContextState : std::enable_shared_from_this<ContextState> {
  RendererCore* core = nullptr;
  v8::Global<v8::Context> context;
  CefRefPtr<CefBrowser> browser;  // renderer-side views
  CefRefPtr<CefFrame> frame;
  bool valid = true;
  int entered = 0;
  std::set<ValueState*> values;
  std::vector<NativeFunction*> functions;
  // The page runtime's internal hooks (an object), null for a bare context.
  CefRefPtr<CefV8Value> runtime;
  // The host's record of the frame this context belongs to.
  void* frameNode = nullptr;

  // Makes every object value of this context invalid and frees its handles.
  void invalidate();
};

struct ValueState {
  enum class Kind { kUndefined, kNull, kBool, kNumber, kString, kObject };
  Kind kind = Kind::kUndefined;
  bool boolValue = false;
  double number = 0;
  CefString string;
  bool userCreated = false;
  // Objects only.
  std::shared_ptr<ContextState> context;
  v8::Global<v8::Value> handle;
  CefRefPtr<CefV8ArrayBufferReleaseCallback> releaseCallback;

  ~ValueState();
};

struct V8Access {
  static std::shared_ptr<ContextState> stateOf(v8::Local<v8::Context> context);
  static CefRefPtr<CefV8Context> contextOf(std::shared_ptr<ContextState> state);
  static const std::shared_ptr<ContextState>& stateOf(const CefRefPtr<CefV8Context>& context) {
    return context->state_;
  }
  static ValueState* stateOf(const CefRefPtr<CefV8Value>& value) { return value->state_.get(); }
  // Wraps a V8 value observed in `context`.
  static CefRefPtr<CefV8Value> wrap(const std::shared_ptr<ContextState>& context, v8::Local<v8::Value> value);
  static v8::Local<v8::Value> toLocal(v8::Isolate* isolate, const CefRefPtr<CefV8Value>& value);
  static CefRefPtr<CefV8Exception> makeException(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                 v8::Local<v8::Message> message);
  static CefRefPtr<CefV8StackTrace> makeStackTrace(v8::Isolate* isolate, v8::Local<v8::StackTrace> trace);
  // Makes a V8 function calling `handler` in `context` (which must be entered).
  static v8::Local<v8::Function> makeFunction(const std::shared_ptr<ContextState>& state,
                                              const CefString& name, CefRefPtr<CefV8Handler> handler);
  // Builds the list of V8 extension names for a new context.
  static void invokeNative(const v8::FunctionCallbackInfo<v8::Value>& info);
};

v8::Local<v8::String> toV8(v8::Isolate* isolate, const CefString& text);
CefString fromV8(v8::Isolate* isolate, v8::Local<v8::Value> value);

// Compiles and runs `code` in `context` (entered by the caller); line numbers start at `startLine`.
v8::MaybeLocal<v8::Value> runSource(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                    const CefString& code, const CefString& scriptUrl, int startLine);

// Starts V8 once per process.
void ensureV8();
// The slot of a V8 context's embedder data that points at its ContextState.
constexpr int kContextStateSlot = 3;

}  // namespace cef
