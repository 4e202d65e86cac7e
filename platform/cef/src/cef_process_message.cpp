#include "platform/cef/src/cef_process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  CefRefPtr<CefProcessMessage> m = new CefProcessMessage();
  m->name_ = name;
  return m;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> m = Create(name_);
  m->arguments_ = arguments_->Copy();
  return m;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::deliveredCopy() const {
  CefRefPtr<CefProcessMessage> m = Copy();
  m->arguments_->setReadOnly();
  return m;
}
