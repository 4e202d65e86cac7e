#pragma once
// Requests, responses and resource handlers of custom schemes, and the registration of scheme
// handler factories, as CEF offers them to the browser process.

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/cef/src/cef_browser.h"
#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_scheme_registrar.h"
#include "platform/cef/src/cef_string.h"

class CefRequest : public virtual CefBaseRefCounted {
 public:
  using HeaderMap = std::multimap<CefString, CefString>;
  static CefRefPtr<CefRequest> Create() { return new CefRequest(); }

  CefString GetURL() const { return url_; }
  void SetURL(const CefString& url) { url_ = url; }
  CefString GetMethod() const { return method_; }
  void SetMethod(const CefString& method) { method_ = method; }
  void GetHeaderMap(HeaderMap& headers) const { headers = headers_; }
  void SetHeaderMap(const HeaderMap& headers) { headers_ = headers; }
  // CEF's referrer policies; REFERRER_POLICY_ORIGIN (4) sends only the origin.
  void SetReferrer(const CefString& url, int policy) {
    referrerUrl_ = url;
    referrerPolicy_ = policy;
  }
  CefString GetReferrerURL() const { return referrerUrl_; }
  int GetReferrerPolicy() const { return referrerPolicy_; }

 private:
  CefString url_;
  CefString method_ = "GET";
  CefString referrerUrl_;
  int referrerPolicy_ = 0;
  HeaderMap headers_;
};

class CefResponse : public virtual CefBaseRefCounted {
 public:
  using HeaderMap = std::multimap<CefString, CefString>;
  static CefRefPtr<CefResponse> Create() { return new CefResponse(); }

  int GetStatus() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  CefString GetStatusText() const { return statusText_; }
  void SetStatusText(const CefString& text) { statusText_ = text; }
  CefString GetMimeType() const { return mimeType_; }
  void SetMimeType(const CefString& mimeType) { mimeType_ = mimeType; }
  void GetHeaderMap(HeaderMap& headers) const { headers = headers_; }
  void SetHeaderMap(const HeaderMap& headers) { headers_ = headers; }
  CefString GetHeaderByName(const CefString& name) const {
    auto it = headers_.find(name);
    return it == headers_.end() ? CefString() : it->second;
  }

 private:
  int status_ = 0;
  CefString statusText_;
  CefString mimeType_;
  HeaderMap headers_;
};

// Tells CEF that a deferred request may go on (or is given up).
class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

class CefResourceSkipCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int64_t bytesSkipped) = 0;
};

class CefResourceReadCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int bytesRead) = 0;
};

// One request's answer. The defaults decline the request.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  virtual bool Open(CefRefPtr<CefRequest> request, bool& handleRequest, CefRefPtr<CefCallback> callback) {
    handleRequest = false;
    return false;
  }
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
    return false;
  }
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                                  CefString& redirectUrl) = 0;
  virtual bool Skip(int64_t bytesToSkip, int64_t& bytesSkipped, CefRefPtr<CefResourceSkipCallback> callback) {
    bytesSkipped = -2;
    return false;
  }
  virtual bool Read(void* dataOut, int bytesToRead, int& bytesRead,
                    CefRefPtr<CefResourceReadCallback> callback) {
    bytesRead = -2;
    return false;
  }
  virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CefRefPtr<CefCallback> callback) {
    bytesRead = -2;
    return false;
  }
  virtual void Cancel() = 0;
};

class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const CefString& schemeName,
                                               CefRefPtr<CefRequest> request) = 0;
};

// Registers (or with a null factory removes) the factory for a scheme and domain. The domain is
// ignored for non-standard schemes; an empty domain matches every host.
bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

namespace cef {
// The factory registered for the URL's scheme and host; null when none.
CefRefPtr<CefSchemeHandlerFactory> schemeHandlerFactoryFor(const std::string& url);
}  // namespace cef
