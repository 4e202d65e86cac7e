#include "platform/cef/src/cef_v8.h"

#include <libplatform/libplatform.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <typeinfo>

#include "platform/cef/src/v8_internal_p.h"

namespace cef {

namespace {

thread_local RendererCore* tCurrentCore = nullptr;

v8::Isolate* currentIsolate() {
  auto* core = RendererCore::current();
  return core ? core->isolate : nullptr;
}

// JavaScript's ToInt32/ToUint32 on a double.
uint32_t toUint32(double d) {
  if (!std::isfinite(d)) return 0;
  double t = std::trunc(d);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

}  // namespace

RendererCore* RendererCore::current() {
  return tCurrentCore;
}
void RendererCore::setCurrent(RendererCore* core) {
  tCurrentCore = core;
}

void ensureV8() {
  static std::once_flag once;
  std::call_once(once, [] {
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
  });
}

v8::Local<v8::String> toV8(v8::Isolate* isolate, const CefString& text) {
  return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.c_str()),
                                    v8::NewStringType::kNormal, static_cast<int>(text.length()))
      .ToLocalChecked();
}

CefString fromV8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value.IsEmpty()) return {};
  v8::String::Value v(isolate, value);
  if (!*v) return {};
  return CefString(std::u16string(reinterpret_cast<const char16_t*>(*v), static_cast<size_t>(v.length())));
}

v8::MaybeLocal<v8::Value> runSource(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                    const CefString& code, const CefString& scriptUrl, int startLine) {
  v8::ScriptOrigin origin(isolate, toV8(isolate, scriptUrl), std::max(startLine - 1, 0));
  v8::Local<v8::Script> script;
  if (!v8::Script::Compile(context, toV8(isolate, code), &origin).ToLocal(&script)) return {};
  return script->Run(context);
}

void ContextState::invalidate() {
  if (!valid) return;
  auto self = shared_from_this();
  valid = false;
  runtime = nullptr;
  for (ValueState* v : values) {
    v->handle.Reset();
    v->context.reset();
  }
  values.clear();
  for (NativeFunction* f : functions) f->handler = nullptr;
  functions.clear();
  if (core && !context.IsEmpty()) {
    v8::HandleScope scope(core->isolate);
    context.Get(core->isolate)->SetAlignedPointerInEmbedderData(kContextStateSlot, nullptr);
  }
  context.Reset();
  browser = nullptr;
  frame = nullptr;
}

ValueState::~ValueState() {
  if (context) context->values.erase(this);
  handle.Reset();
}

std::shared_ptr<ContextState> V8Access::stateOf(v8::Local<v8::Context> context) {
  if (context.IsEmpty() || context->GetNumberOfEmbedderDataFields() <= kContextStateSlot) return nullptr;
  auto* s = static_cast<ContextState*>(context->GetAlignedPointerFromEmbedderData(kContextStateSlot));
  return s && s->valid ? s->shared_from_this() : nullptr;
}

CefRefPtr<CefV8Context> V8Access::contextOf(std::shared_ptr<ContextState> state) {
  if (!state) return nullptr;
  return new CefV8Context(std::move(state));
}

CefRefPtr<CefV8Value> V8Access::wrap(const std::shared_ptr<ContextState>& context,
                                     v8::Local<v8::Value> value) {
  CefRefPtr<CefV8Value> out = new CefV8Value();
  ValueState& s = *out->state_;
  if (value.IsEmpty() || value->IsUndefined()) {
    s.kind = ValueState::Kind::kUndefined;
  } else if (value->IsNull()) {
    s.kind = ValueState::Kind::kNull;
  } else if (value->IsBoolean()) {
    s.kind = ValueState::Kind::kBool;
    s.boolValue = value->IsTrue();
  } else if (value->IsNumber()) {
    s.kind = ValueState::Kind::kNumber;
    s.number = value.As<v8::Number>()->Value();
  } else if (value->IsString()) {
    s.kind = ValueState::Kind::kString;
    s.string = fromV8(context ? context->core->isolate : currentIsolate(), value);
  } else {
    if (!context || !context->valid) return wrap(nullptr, {});
    s.kind = ValueState::Kind::kObject;
    s.context = context;
    s.handle.Reset(context->core->isolate, value);
    context->values.insert(&s);
  }
  return out;
}

v8::Local<v8::Value> V8Access::toLocal(v8::Isolate* isolate, const CefRefPtr<CefV8Value>& value) {
  if (!value) return v8::Undefined(isolate);
  const ValueState& s = *value->state_;
  switch (s.kind) {
    case ValueState::Kind::kUndefined:
      return v8::Undefined(isolate);
    case ValueState::Kind::kNull:
      return v8::Null(isolate);
    case ValueState::Kind::kBool:
      return v8::Boolean::New(isolate, s.boolValue);
    case ValueState::Kind::kNumber:
      return v8::Number::New(isolate, s.number);
    case ValueState::Kind::kString:
      return toV8(isolate, s.string);
    case ValueState::Kind::kObject:
      if (s.context && s.context->valid) return s.handle.Get(isolate);
      return v8::Undefined(isolate);
  }
  return v8::Undefined(isolate);
}

CefRefPtr<CefV8Exception> V8Access::makeException(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                  v8::Local<v8::Message> message) {
  CefRefPtr<CefV8Exception> e = new CefV8Exception();
  if (message.IsEmpty()) return e;
  e->message_ = fromV8(isolate, message->Get());
  v8::Local<v8::String> line;
  if (message->GetSourceLine(context).ToLocal(&line)) e->sourceLine_ = fromV8(isolate, line);
  e->scriptResourceName_ = fromV8(isolate, message->GetScriptResourceName());
  e->lineNumber_ = message->GetLineNumber(context).FromMaybe(0);
  e->startPosition_ = message->GetStartPosition();
  e->endPosition_ = message->GetEndPosition();
  e->startColumn_ = message->GetStartColumn(context).FromMaybe(0);
  e->endColumn_ = message->GetEndColumn(context).FromMaybe(0);
  return e;
}

CefRefPtr<CefV8StackTrace> V8Access::makeStackTrace(v8::Isolate* isolate, v8::Local<v8::StackTrace> trace) {
  CefRefPtr<CefV8StackTrace> t = new CefV8StackTrace();
  if (trace.IsEmpty()) return t;
  for (int i = 0; i < trace->GetFrameCount(); ++i) {
    v8::Local<v8::StackFrame> f = trace->GetFrame(isolate, static_cast<uint32_t>(i));
    CefRefPtr<CefV8StackFrame> sf = new CefV8StackFrame();
    sf->scriptName_ = fromV8(isolate, f->GetScriptNameOrSourceURL());
    sf->functionName_ = fromV8(isolate, f->GetFunctionName());
    sf->lineNumber_ = f->GetLineNumber();
    sf->column_ = f->GetColumn();
    sf->isEval_ = f->IsEval();
    sf->isConstructor_ = f->IsConstructor();
    t->frames_.push_back(sf);
  }
  return t;
}

void V8Access::invokeNative(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* fn = static_cast<NativeFunction*>(info.Data().As<v8::External>()->Value());
  CefRefPtr<CefV8Handler> handler = fn->handler;
  if (!handler) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  std::shared_ptr<ContextState> state = stateOf(isolate->GetCurrentContext());
  if (!state) return;
  CefV8ValueList args;
  args.reserve(static_cast<size_t>(info.Length()));
  for (int i = 0; i < info.Length(); ++i) args.push_back(wrap(state, info[i]));
  CefRefPtr<CefV8Value> object = wrap(state, info.This());
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = false;
  // Unwinding a C++ exception through V8's frames is undefined behaviour: stop here.
  try {
    handled = handler->Execute(fn->name, object, args, retval, exception);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[cef] fatal: C++ exception from V8 handler '%s': %s\n", fn->name.ToString().c_str(),
                 e.what());
    std::terminate();
  } catch (...) {
    std::fprintf(stderr, "[cef] fatal: C++ exception from V8 handler '%s'\n", fn->name.ToString().c_str());
    std::terminate();
  }
  if (!handled) return;
  if (!exception.empty()) {
    isolate->ThrowException(v8::Exception::Error(toV8(isolate, exception)));
    return;
  }
  if (retval) info.GetReturnValue().Set(toLocal(isolate, retval));
}

v8::Local<v8::Function> V8Access::makeFunction(const std::shared_ptr<ContextState>& state,
                                               const CefString& name, CefRefPtr<CefV8Handler> handler) {
  RendererCore* core = state->core;
  v8::Isolate* isolate = core->isolate;
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> ctx = state->context.Get(isolate);
  core->functions.push_back(std::make_unique<NativeFunction>(NativeFunction{name, std::move(handler)}));
  NativeFunction* fn = core->functions.back().get();
  state->functions.push_back(fn);
  v8::Local<v8::External> data = v8::External::New(isolate, fn);
  v8::Local<v8::Function> f;
  if (!v8::Function::New(ctx, &V8Access::invokeNative, data).ToLocal(&f)) return {};
  f->SetName(toV8(isolate, name));
  f->SetPrivate(ctx, core->functionKey.Get(isolate), data).Check();
  return scope.Escape(f);
}

// ---------------------------------------------------------------------------------------------
// Extensions

namespace {

struct ExtensionText {
  std::string name;
  std::string source;
};

// V8 keeps extensions for the life of the process; so does this one with its handler.
class HandlerExtension : private ExtensionText, public v8::Extension {
 public:
  HandlerExtension(std::string name, std::string source, CefString publicName,
                   CefRefPtr<CefV8Handler> handler)
      : ExtensionText{std::move(name), std::move(source)},
        v8::Extension(ExtensionText::name.c_str(), ExtensionText::source.c_str(), 0, nullptr,
                      static_cast<int>(ExtensionText::source.size())),
        handler_(std::move(handler)) {}

  v8::Local<v8::FunctionTemplate> GetNativeFunctionTemplate(v8::Isolate* isolate,
                                                            v8::Local<v8::String> name) override {
    CefString fname = fromV8(isolate, name);
    NativeFunction* fn;
    {
      std::lock_guard lock(mutex_);
      auto& slot = functions_[fname];
      if (!slot) slot = std::make_unique<NativeFunction>(NativeFunction{fname, handler_});
      fn = slot.get();
    }
    return v8::FunctionTemplate::New(isolate, &V8Access::invokeNative, v8::External::New(isolate, fn));
  }

 private:
  CefRefPtr<CefV8Handler> handler_;
  std::mutex mutex_;
  std::map<CefString, std::unique_ptr<NativeFunction>> functions_;
};

// Extension sources reach V8 as Latin-1: write anything else as \u escapes.
std::string asciiSource(const CefString& code) {
  std::string out;
  for (char16_t c : code.ToString16()) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

}  // namespace

}  // namespace cef

bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler) {
  cef::RendererCore* core = cef::RendererCore::current();
  if (!core || extensionName.empty() || core->extensionPublicNames.count(extensionName)) return false;
  static std::mutex mutex;
  static int counter = 0;
  std::lock_guard lock(mutex);
  std::string internal = extensionName.ToString() + "#" + std::to_string(++counter);
  v8::RegisterExtension(std::make_unique<cef::HandlerExtension>(internal, cef::asciiSource(javascriptCode),
                                                                extensionName, std::move(handler)));
  core->extensionNames.push_back(internal);
  core->extensionPublicNames.insert(extensionName);
  return true;
}

// ---------------------------------------------------------------------------------------------
// CefV8Context

using cef::V8Access;

CefV8Context::~CefV8Context() = default;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  v8::Isolate* isolate = cef::currentIsolate();
  if (!isolate || !isolate->InContext()) return nullptr;
  v8::HandleScope scope(isolate);
  return V8Access::contextOf(V8Access::stateOf(isolate->GetCurrentContext()));
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  v8::Isolate* isolate = cef::currentIsolate();
  if (!isolate || !isolate->InContext()) return nullptr;
  v8::HandleScope scope(isolate);
  return V8Access::contextOf(V8Access::stateOf(isolate->GetEnteredOrMicrotaskContext()));
}

bool CefV8Context::InContext() {
  v8::Isolate* isolate = cef::currentIsolate();
  return isolate && isolate->InContext();
}

bool CefV8Context::IsValid() const {
  return state_ && state_->valid;
}
CefRefPtr<CefBrowser> CefV8Context::GetBrowser() const {
  return IsValid() ? state_->browser : nullptr;
}
CefRefPtr<CefFrame> CefV8Context::GetFrame() const {
  return IsValid() ? state_->frame : nullptr;
}

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() {
  if (!IsValid()) return nullptr;
  v8::Isolate* isolate = state_->core->isolate;
  v8::HandleScope scope(isolate);
  return V8Access::wrap(state_, state_->context.Get(isolate)->Global());
}

bool CefV8Context::Enter() {
  if (!IsValid()) return false;
  v8::Isolate* isolate = state_->core->isolate;
  v8::HandleScope scope(isolate);
  state_->context.Get(isolate)->Enter();
  ++state_->entered;
  return true;
}

bool CefV8Context::Exit() {
  if (!IsValid() || state_->entered == 0) return false;
  v8::Isolate* isolate = state_->core->isolate;
  v8::HandleScope scope(isolate);
  state_->context.Get(isolate)->Exit();
  --state_->entered;
  return true;
}

bool CefV8Context::IsSame(CefRefPtr<CefV8Context> that) const {
  return that && IsValid() && that->IsValid() && that->state_ == state_;
}

bool CefV8Context::Eval(const CefString& code, const CefString& scriptUrl, int startLine,
                        CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) {
  retval = nullptr;
  exception = nullptr;
  if (!IsValid() || code.empty()) return false;
  v8::Isolate* isolate = state_->core->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> ctx = state_->context.Get(isolate);
  v8::Context::Scope cs(ctx);
  v8::TryCatch tc(isolate);
  v8::Local<v8::Value> result;
  if (cef::runSource(isolate, ctx, code, scriptUrl, startLine).ToLocal(&result)) {
    retval = V8Access::wrap(state_, result);
    return true;
  }
  exception = V8Access::makeException(isolate, ctx, tc.Message());
  return false;
}

// ---------------------------------------------------------------------------------------------
// CefV8Value

CefV8Value::CefV8Value() : state_(std::make_unique<cef::ValueState>()) {}
CefV8Value::~CefV8Value() = default;

namespace {

using Kind = cef::ValueState::Kind;

CefRefPtr<CefV8Value> makePrimitive(Kind kind, bool b = false, double n = 0, const CefString* s = nullptr) {
  CefRefPtr<CefV8Value> v = V8Access::wrap(nullptr, v8::Local<v8::Value>());
  cef::ValueState* st = V8Access::stateOf(v);
  st->kind = kind;
  st->boolValue = b;
  st->number = n;
  if (s) st->string = *s;
  st->userCreated = true;
  return v;
}

// The current context's state, for creating objects.
std::shared_ptr<cef::ContextState> currentState() {
  v8::Isolate* isolate = cef::currentIsolate();
  if (!isolate || !isolate->InContext()) return nullptr;
  return V8Access::stateOf(isolate->GetCurrentContext());
}

CefRefPtr<CefV8Value> wrapCreated(const std::shared_ptr<cef::ContextState>& state, v8::Local<v8::Value> v) {
  if (v.IsEmpty()) return nullptr;
  CefRefPtr<CefV8Value> out = V8Access::wrap(state, v);
  V8Access::stateOf(out)->userCreated = true;
  return out;
}

void deleteBacking(void* data, size_t, void* callback) {
  auto* cb = static_cast<CefV8ArrayBufferReleaseCallback*>(callback);
  cb->ReleaseBuffer(data);
  cb->Release();
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return makePrimitive(Kind::kUndefined);
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return makePrimitive(Kind::kNull);
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return makePrimitive(Kind::kBool, value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return makePrimitive(Kind::kNumber, false, value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return makePrimitive(Kind::kNumber, false, value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return makePrimitive(Kind::kNumber, false, value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return makePrimitive(Kind::kString, false, 0, &value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(std::nullptr_t, std::nullptr_t) {
  auto state = currentState();
  if (!state) return nullptr;
  v8::HandleScope scope(state->core->isolate);
  return wrapCreated(state, v8::Object::New(state->core->isolate));
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto state = currentState();
  if (!state) return nullptr;
  v8::HandleScope scope(state->core->isolate);
  return wrapCreated(state, v8::Array::New(state->core->isolate, std::max(length, 0)));
}

CefRefPtr<CefV8Value> CefV8Value::CreateArrayBuffer(
    void* buffer, size_t length, CefRefPtr<CefV8ArrayBufferReleaseCallback> releaseCallback) {
  auto state = currentState();
  if (!state || !releaseCallback) return nullptr;
  v8::Isolate* isolate = state->core->isolate;
  v8::HandleScope scope(isolate);
  CefV8ArrayBufferReleaseCallback* cb = releaseCallback.get();
  cb->AddRef();  // released by deleteBacking
  auto backing = v8::ArrayBuffer::NewBackingStore(buffer, length, &deleteBacking, cb);
  CefRefPtr<CefV8Value> out = wrapCreated(state, v8::ArrayBuffer::New(isolate, std::move(backing)));
  V8Access::stateOf(out)->releaseCallback = releaseCallback;
  return out;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArrayBufferWithCopy(void* buffer, size_t length) {
  auto state = currentState();
  if (!state || (!buffer && length)) return nullptr;
  v8::Isolate* isolate = state->core->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::ArrayBuffer> ab = v8::ArrayBuffer::New(isolate, length);
  if (length) std::memcpy(ab->GetBackingStore()->Data(), buffer, length);
  return wrapCreated(state, ab);
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  auto state = currentState();
  if (!state || !handler) return nullptr;
  v8::HandleScope scope(state->core->isolate);
  return wrapCreated(state, V8Access::makeFunction(state, name, std::move(handler)));
}

CefRefPtr<CefV8Value> CefV8Value::CreatePromise() {
  auto state = currentState();
  if (!state) return nullptr;
  v8::HandleScope scope(state->core->isolate);
  v8::Local<v8::Promise::Resolver> r;
  if (!v8::Promise::Resolver::New(state->context.Get(state->core->isolate)).ToLocal(&r)) return nullptr;
  return wrapCreated(state, r);
}

namespace {

// Runs `f(isolate, context, object)` on an object value that is still valid.
template <class R, class F>
R withObject(const cef::ValueState& s, R fallback, F&& f) {
  if (s.kind != Kind::kObject || !s.context || !s.context->valid) return fallback;
  v8::Isolate* isolate = s.context->core->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> ctx = s.context->context.Get(isolate);
  v8::Context::Scope cs(ctx);
  return f(isolate, ctx, s.handle.Get(isolate));
}

}  // namespace

bool CefV8Value::IsValid() const {
  return state_->kind != Kind::kObject || (state_->context && state_->context->valid);
}
bool CefV8Value::IsUndefined() const {
  return state_->kind == Kind::kUndefined;
}
bool CefV8Value::IsNull() const {
  return state_->kind == Kind::kNull;
}
bool CefV8Value::IsBool() const {
  return state_->kind == Kind::kBool;
}
bool CefV8Value::IsInt() const {
  double d = state_->number;
  return state_->kind == Kind::kNumber && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 &&
         !(d == 0 && std::signbit(d));
}
bool CefV8Value::IsUInt() const {
  double d = state_->number;
  return state_->kind == Kind::kNumber && d == std::trunc(d) && d >= 0 && d <= 4294967295.0 &&
         !(d == 0 && std::signbit(d));
}
bool CefV8Value::IsDouble() const {
  return state_->kind == Kind::kNumber;
}
bool CefV8Value::IsString() const {
  return state_->kind == Kind::kString;
}
bool CefV8Value::IsObject() const {
  return IsValid() && state_->kind == Kind::kObject;
}
bool CefV8Value::IsDate() const {
  return withObject(*state_, false, [](auto*, auto, v8::Local<v8::Value> v) { return v->IsDate(); });
}
bool CefV8Value::IsArray() const {
  return withObject(*state_, false, [](auto*, auto, v8::Local<v8::Value> v) { return v->IsArray(); });
}
bool CefV8Value::IsArrayBuffer() const {
  return withObject(*state_, false, [](auto*, auto, v8::Local<v8::Value> v) { return v->IsArrayBuffer(); });
}
bool CefV8Value::IsFunction() const {
  return withObject(*state_, false, [](auto*, auto, v8::Local<v8::Value> v) { return v->IsFunction(); });
}
bool CefV8Value::IsPromise() const {
  return withObject(*state_, false, [](auto*, auto, v8::Local<v8::Value> v) { return v->IsPromise(); });
}
bool CefV8Value::IsUserCreated() const {
  return state_->userCreated;
}

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) const {
  if (!that) return false;
  const cef::ValueState& a = *state_;
  const cef::ValueState& b = *that->state_;
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::kUndefined:
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return a.boolValue == b.boolValue;
    case Kind::kNumber:
      return a.number == b.number;
    case Kind::kString:
      return a.string == b.string;
    case Kind::kObject:
      return IsValid() && that->IsValid() && a.handle == b.handle;
  }
  return false;
}

bool CefV8Value::GetBoolValue() const {
  return state_->kind == Kind::kBool && state_->boolValue;
}
int32_t CefV8Value::GetIntValue() const {
  return state_->kind == Kind::kNumber ? static_cast<int32_t>(cef::toUint32(state_->number)) : 0;
}
uint32_t CefV8Value::GetUIntValue() const {
  return state_->kind == Kind::kNumber ? cef::toUint32(state_->number) : 0;
}
double CefV8Value::GetDoubleValue() const {
  return state_->kind == Kind::kNumber ? state_->number : 0;
}
CefString CefV8Value::GetStringValue() const {
  return state_->kind == Kind::kString ? state_->string : CefString();
}

bool CefV8Value::HasValue(const CefString& key) const {
  return withObject(
      *state_, false, [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
        return v->IsObject() && v.As<v8::Object>()->Has(ctx, cef::toV8(iso, key)).FromMaybe(false);
      });
}

bool CefV8Value::HasValue(int index) const {
  if (index < 0) return false;
  return withObject(*state_, false, [&](v8::Isolate*, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
    return v->IsObject() && v.As<v8::Object>()->Has(ctx, static_cast<uint32_t>(index)).FromMaybe(false);
  });
}

bool CefV8Value::DeleteValue(const CefString& key) {
  return withObject(
      *state_, false, [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
        v8::TryCatch tc(iso);
        return v->IsObject() && v.As<v8::Object>()->Delete(ctx, cef::toV8(iso, key)).FromMaybe(false);
      });
}

bool CefV8Value::DeleteValue(int index) {
  if (index < 0) return false;
  return withObject(*state_, false,
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      v8::TryCatch tc(iso);
                      return v->IsObject() &&
                             v.As<v8::Object>()->Delete(ctx, static_cast<uint32_t>(index)).FromMaybe(false);
                    });
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  return withObject(*state_, CefRefPtr<CefV8Value>(),
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      v8::TryCatch tc(iso);
                      v8::Local<v8::Value> out;
                      if (!v->IsObject() || !v.As<v8::Object>()->Get(ctx, cef::toV8(iso, key)).ToLocal(&out))
                        return CefRefPtr<CefV8Value>();
                      return V8Access::wrap(state_->context, out);
                    });
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const {
  if (index < 0) return nullptr;
  return withObject(
      *state_, CefRefPtr<CefV8Value>(),
      [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
        v8::TryCatch tc(iso);
        v8::Local<v8::Value> out;
        if (!v->IsObject() || !v.As<v8::Object>()->Get(ctx, static_cast<uint32_t>(index)).ToLocal(&out))
          return CefRefPtr<CefV8Value>();
        return V8Access::wrap(state_->context, out);
      });
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                          CefV8PropertyAttribute attribute) {
  if (!value || !value->IsValid()) return false;
  return withObject(*state_, false,
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      if (!v->IsObject()) return false;
                      v8::TryCatch tc(iso);
                      return v.As<v8::Object>()
                          ->DefineOwnProperty(ctx, cef::toV8(iso, key), V8Access::toLocal(iso, value),
                                              static_cast<v8::PropertyAttribute>(attribute))
                          .FromMaybe(false);
                    });
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (index < 0 || !value || !value->IsValid()) return false;
  return withObject(*state_, false,
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      if (!v->IsObject()) return false;
                      v8::TryCatch tc(iso);
                      return v.As<v8::Object>()
                          ->Set(ctx, static_cast<uint32_t>(index), V8Access::toLocal(iso, value))
                          .FromMaybe(false);
                    });
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const {
  return withObject(*state_, false,
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      v8::Local<v8::Array> names;
                      if (!v->IsObject() || !v.As<v8::Object>()->GetOwnPropertyNames(ctx).ToLocal(&names))
                        return false;
                      for (uint32_t i = 0; i < names->Length(); ++i) {
                        v8::Local<v8::Value> n;
                        if (names->Get(ctx, i).ToLocal(&n))
                          keys.push_back(cef::fromV8(iso, n->ToString(ctx).ToLocalChecked()));
                      }
                      return true;
                    });
}

int CefV8Value::GetArrayLength() const {
  return withObject(*state_, 0, [](v8::Isolate*, auto, v8::Local<v8::Value> v) {
    return v->IsArray() ? static_cast<int>(v.As<v8::Array>()->Length()) : 0;
  });
}

CefRefPtr<CefV8ArrayBufferReleaseCallback> CefV8Value::GetArrayBufferReleaseCallback() const {
  return IsValid() ? state_->releaseCallback : nullptr;
}

bool CefV8Value::NeuterArrayBuffer() {
  return withObject(*state_, false, [](v8::Isolate*, auto, v8::Local<v8::Value> v) {
    if (!v->IsArrayBuffer() || !v.As<v8::ArrayBuffer>()->IsDetachable()) return false;
    v.As<v8::ArrayBuffer>()->Detach();
    return true;
  });
}

size_t CefV8Value::GetArrayBufferByteLength() const {
  return withObject(*state_, size_t{0}, [](v8::Isolate*, auto, v8::Local<v8::Value> v) {
    return v->IsArrayBuffer() ? v.As<v8::ArrayBuffer>()->ByteLength() : size_t{0};
  });
}

void* CefV8Value::GetArrayBufferData() const {
  return withObject(*state_, static_cast<void*>(nullptr), [](v8::Isolate*, auto, v8::Local<v8::Value> v) {
    return v->IsArrayBuffer() ? v.As<v8::ArrayBuffer>()->GetBackingStore()->Data() : nullptr;
  });
}

CefString CefV8Value::GetFunctionName() const {
  return withObject(*state_, CefString(), [](v8::Isolate* iso, auto, v8::Local<v8::Value> v) {
    return v->IsFunction() ? cef::fromV8(iso, v.As<v8::Function>()->GetName()) : CefString();
  });
}

CefRefPtr<CefV8Handler> CefV8Value::GetFunctionHandler() const {
  return withObject(*state_, CefRefPtr<CefV8Handler>(),
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      v8::Local<v8::Value> data;
                      if (!v->IsFunction() ||
                          !v.As<v8::Object>()
                               ->GetPrivate(ctx, state_->context->core->functionKey.Get(iso))
                               .ToLocal(&data) ||
                          !data->IsExternal())
                        return CefRefPtr<CefV8Handler>();
                      return static_cast<cef::NativeFunction*>(data.As<v8::External>()->Value())->handler;
                    });
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                  const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context) return nullptr;
  return ExecuteFunctionWithContext(context, object, arguments);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  if (!context || !context->IsValid() || !IsFunction()) return nullptr;
  const auto& cs = V8Access::stateOf(context);
  v8::Isolate* isolate = cs->core->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> ctx = cs->context.Get(isolate);
  v8::Context::Scope enter(ctx);
  std::vector<v8::Local<v8::Value>> argv;
  for (const auto& a : arguments) {
    if (a && !a->IsValid()) return nullptr;
    argv.push_back(V8Access::toLocal(isolate, a));
  }
  v8::Local<v8::Value> receiver = object ? V8Access::toLocal(isolate, object) : ctx->Global().As<v8::Value>();
  v8::TryCatch tc(isolate);
  v8::Local<v8::Value> result;
  lastException_ = nullptr;
  if (state_->handle.Get(isolate)
          .As<v8::Function>()
          ->Call(ctx, receiver, static_cast<int>(argv.size()), argv.data())
          .ToLocal(&result))
    return V8Access::wrap(cs, result);
  if (tc.HasTerminated()) return nullptr;
  lastException_ = V8Access::makeException(isolate, ctx, tc.Message());
  if (rethrow_) tc.ReThrow();
  return nullptr;
}

bool CefV8Value::ResolvePromise(CefRefPtr<CefV8Value> arg) {
  return withObject(
      *state_, false, [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
        if (!v->IsPromise()) return false;
        return v.As<v8::Promise::Resolver>()->Resolve(ctx, V8Access::toLocal(iso, arg)).FromMaybe(false);
      });
}

bool CefV8Value::RejectPromise(const CefString& errorMsg) {
  return withObject(*state_, false,
                    [&](v8::Isolate* iso, v8::Local<v8::Context> ctx, v8::Local<v8::Value> v) {
                      if (!v->IsPromise()) return false;
                      return v.As<v8::Promise::Resolver>()
                          ->Reject(ctx, v8::Exception::Error(cef::toV8(iso, errorMsg)))
                          .FromMaybe(false);
                    });
}

CefRefPtr<CefV8StackTrace> CefV8StackTrace::GetCurrent(int frameLimit) {
  v8::Isolate* isolate = cef::currentIsolate();
  if (!isolate || !isolate->InContext()) return nullptr;
  v8::HandleScope scope(isolate);
  return V8Access::makeStackTrace(isolate,
                                  v8::StackTrace::CurrentStackTrace(isolate, std::max(frameLimit, 0)));
}
