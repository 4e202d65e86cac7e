#pragma once
// A named message with an argument list, sent between the browser and renderer sides. Sending
// delivers a read-only deep copy, as crossing a process boundary would.

#include "platform/cef/src/cef_values.h"

enum CefProcessId {
  PID_BROWSER = 0,
  PID_RENDERER,
};

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);
  bool IsValid() const { return true; }
  bool IsReadOnly() const { return arguments_->IsReadOnly(); }
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
  // The copy a receiver gets.
  CefRefPtr<CefProcessMessage> deliveredCopy() const;

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_ = CefListValue::Create();
};
