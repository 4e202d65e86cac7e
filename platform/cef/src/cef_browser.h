#pragma once
// Browsers, frames and DOM nodes as each side sees them. The in-process host gives the browser
// side and the renderer side their own objects for one browser or frame; both share its
// identifier, URL and tree.

#include <cstdint>
#include <vector>

#include "platform/cef/src/cef_process_message.h"
#include "platform/cef/src/cef_v8.h"

class CefFrame;
class CefBrowser;

// The browser-side controls of a browser (the in-process host gives none yet).
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the browser to close; `forceClose` skips the page's unload handlers.
  virtual void CloseBrowser(bool forceClose) = 0;
  // True for an off-screen (windowless) browser.
  virtual bool IsWindowRenderingDisabled() = 0;
};

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;
  // Null on the renderer side.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& identifier) = 0;
  virtual CefRefPtr<CefFrame> GetFrameByName(const CefString& name) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<CefString>& identifiers) = 0;
  virtual void GetFrameNames(std::vector<CefString>& names) = 0;
};

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  virtual CefString GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The frame's current JavaScript context; renderer side only (null on the browser side).
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
  // Runs the script in the frame's context on the renderer thread (queued from the browser side).
  virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) = 0;
  // Navigates the frame to `url`; a frame that cannot navigate ignores it.
  virtual void LoadURL(const CefString& url) {}
  // The renderer side sends to PID_BROWSER, the browser side to PID_RENDERER.
  virtual void SendProcessMessage(CefProcessId targetProcess, CefRefPtr<CefProcessMessage> message) = 0;
};

enum CefDOMNodeType {
  DOM_NODE_TYPE_UNSUPPORTED = 0,
  DOM_NODE_TYPE_ELEMENT,
  DOM_NODE_TYPE_ATTRIBUTE,
  DOM_NODE_TYPE_TEXT,
  DOM_NODE_TYPE_CDATA_SECTION,
  DOM_NODE_TYPE_PROCESSING_INSTRUCTIONS,
  DOM_NODE_TYPE_COMMENT,
  DOM_NODE_TYPE_DOCUMENT,
  DOM_NODE_TYPE_DOCUMENT_TYPE,
  DOM_NODE_TYPE_DOCUMENT_FRAGMENT,
};

// A node of a frame's document (renderer side), valid while its context is.
class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual CefDOMNodeType GetType() = 0;
  virtual bool IsText() = 0;
  virtual bool IsElement() = 0;
  // An enabled, writable input or text area, or an element whose contentEditable is "true".
  virtual bool IsEditable() = 0;
  virtual bool IsFormControlElement() = 0;
  virtual bool IsSame(CefRefPtr<CefDOMNode> that) = 0;
  virtual CefString GetName() = 0;
  virtual CefString GetValue() = 0;
  virtual CefString GetElementTagName() = 0;
  virtual bool HasElementAttribute(const CefString& attrName) = 0;
  virtual CefString GetElementAttribute(const CefString& attrName) = 0;
  virtual CefString GetElementInnerText() = 0;
};
