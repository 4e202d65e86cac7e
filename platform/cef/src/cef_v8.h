#pragma once
// JavaScript values, contexts and native handlers over real V8 (Debian's libnode).
//
// Threads: everything here runs on the renderer thread that owns the isolate (the thread that
// created cef::InProcessHost). A value of an object kind and a context are valid until their
// context is released; primitives are held as plain data and stay valid.
//
// A C++ exception thrown by a handler would unwind through V8 frames: it is fatal (logged, then
// std::terminate).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_string.h"

class CefBrowser;
class CefFrame;
class CefV8Value;
class CefV8Exception;
class CefV8StackTrace;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

namespace cef {
class InProcessHost;
struct V8Access;
struct ContextState;
struct ValueState;
}  // namespace cef

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};
using CefV8PropertyAttribute = cef_v8_propertyattribute_t;

// Implements native functions. Execute returns true when it handled the call: a non-empty
// `exception` is then thrown in the page as an Error, else `retval` (undefined when unset) is the
// result. Returning false gives the page undefined and throws nothing.
class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// Told when V8 frees the memory of an ArrayBuffer made by CefV8Value::CreateArrayBuffer. Runs on
// whichever thread V8 frees it (the renderer thread, or during isolate teardown).
class CefV8ArrayBufferReleaseCallback : public virtual CefBaseRefCounted {
 public:
  virtual void ReleaseBuffer(void* buffer) = 0;
};

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  // The context of the running native function or script, or the most recently entered one.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  // The context of the outermost running script (where the call chain started).
  static CefRefPtr<CefV8Context> GetEnteredContext();
  static bool InContext();

  bool IsValid() const;
  CefRefPtr<CefBrowser> GetBrowser() const;
  CefRefPtr<CefFrame> GetFrame() const;
  CefRefPtr<CefV8Value> GetGlobal();
  bool Enter();
  bool Exit();
  bool IsSame(CefRefPtr<CefV8Context> that) const;
  bool Eval(const CefString& code, const CefString& scriptUrl, int startLine, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception);

  ~CefV8Context() override;

 private:
  friend struct cef::V8Access;
  explicit CefV8Context(std::shared_ptr<cef::ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<cef::ContextState> state_;
};

class CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // The object kinds need a current context (null without one).
  static CefRefPtr<CefV8Value> CreateObject(std::nullptr_t accessor = nullptr,
                                            std::nullptr_t interceptor = nullptr);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  // Zero-copy: the ArrayBuffer uses `buffer` until V8 frees it and then calls `releaseCallback`.
  static CefRefPtr<CefV8Value> CreateArrayBuffer(void* buffer, size_t length,
                                                 CefRefPtr<CefV8ArrayBufferReleaseCallback> releaseCallback);
  static CefRefPtr<CefV8Value> CreateArrayBufferWithCopy(void* buffer, size_t length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);
  static CefRefPtr<CefV8Value> CreatePromise();

  bool IsValid() const;
  bool IsUndefined() const;
  bool IsNull() const;
  bool IsBool() const;
  bool IsInt() const;
  bool IsUInt() const;
  bool IsDouble() const;
  bool IsDate() const;
  bool IsString() const;
  bool IsObject() const;
  bool IsArray() const;
  bool IsArrayBuffer() const;
  bool IsFunction() const;
  bool IsPromise() const;
  bool IsSame(CefRefPtr<CefV8Value> that) const;

  bool GetBoolValue() const;
  int32_t GetIntValue() const;
  uint32_t GetUIntValue() const;
  double GetDoubleValue() const;
  CefString GetStringValue() const;

  bool IsUserCreated() const;
  bool HasException() const { return lastException_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() const { return lastException_; }
  bool ClearException() {
    lastException_ = nullptr;
    return true;
  }
  bool WillRethrowExceptions() const { return rethrow_; }
  bool SetRethrowExceptions(bool rethrow) {
    rethrow_ = rethrow;
    return true;
  }

  bool HasValue(const CefString& key) const;
  bool HasValue(int index) const;
  bool DeleteValue(const CefString& key);
  bool DeleteValue(int index);
  CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
  CefRefPtr<CefV8Value> GetValue(int index) const;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                CefV8PropertyAttribute attribute = V8_PROPERTY_ATTRIBUTE_NONE);
  bool SetValue(int index, CefRefPtr<CefV8Value> value);
  bool GetKeys(std::vector<CefString>& keys) const;

  int GetArrayLength() const;
  CefRefPtr<CefV8ArrayBufferReleaseCallback> GetArrayBufferReleaseCallback() const;
  bool NeuterArrayBuffer();
  size_t GetArrayBufferByteLength() const;
  // The ArrayBuffer's own memory (no copy); valid while the buffer is alive and not detached.
  void* GetArrayBufferData() const;

  CefString GetFunctionName() const;
  CefRefPtr<CefV8Handler> GetFunctionHandler() const;
  // Calls the function with `object` as receiver (the global object when null) in the current
  // context. A thrown exception is kept (HasException) and the result is null.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments);
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments);

  bool ResolvePromise(CefRefPtr<CefV8Value> arg);
  bool RejectPromise(const CefString& errorMsg);

  ~CefV8Value() override;

 private:
  friend struct cef::V8Access;
  CefV8Value();
  std::unique_ptr<cef::ValueState> state_;
  CefRefPtr<CefV8Exception> lastException_;
  bool rethrow_ = false;
};

class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  CefString GetMessage() const { return message_; }
  CefString GetSourceLine() const { return sourceLine_; }
  CefString GetScriptResourceName() const { return scriptResourceName_; }
  int GetLineNumber() const { return lineNumber_; }
  int GetStartPosition() const { return startPosition_; }
  int GetEndPosition() const { return endPosition_; }
  int GetStartColumn() const { return startColumn_; }
  int GetEndColumn() const { return endColumn_; }

 private:
  friend struct cef::V8Access;
  CefString message_, sourceLine_, scriptResourceName_;
  int lineNumber_ = 0, startPosition_ = 0, endPosition_ = 0, startColumn_ = 0, endColumn_ = 0;
};

class CefV8StackFrame : public virtual CefBaseRefCounted {
 public:
  bool IsValid() const { return true; }
  CefString GetScriptName() const { return scriptName_; }
  CefString GetScriptNameOrSourceURL() const { return scriptName_; }
  CefString GetFunctionName() const { return functionName_; }
  int GetLineNumber() const { return lineNumber_; }
  int GetColumn() const { return column_; }
  bool IsEval() const { return isEval_; }
  bool IsConstructor() const { return isConstructor_; }

 private:
  friend struct cef::V8Access;
  CefString scriptName_, functionName_;
  int lineNumber_ = 0, column_ = 0;
  bool isEval_ = false, isConstructor_ = false;
};

class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  // The stack of the running script, at most `frameLimit` frames; null outside a context.
  static CefRefPtr<CefV8StackTrace> GetCurrent(int frameLimit);
  bool IsValid() const { return true; }
  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  CefRefPtr<CefV8StackFrame> GetFrame(int index) const {
    return index >= 0 && index < GetFrameCount() ? frames_[static_cast<size_t>(index)] : nullptr;
  }

 private:
  friend struct cef::V8Access;
  std::vector<CefRefPtr<CefV8StackFrame>> frames_;
};

// Registers a script that runs in every JavaScript context the renderer creates from now on. The
// script may declare `native function name();`, implemented by `handler` (called with that
// name). Only while a renderer is running on this thread (CefRenderProcessHandler::
// OnWebKitInitialized is the place); false otherwise or for a name already registered.
bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler);
