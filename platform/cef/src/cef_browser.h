#pragma once
// Browsers, frames and DOM nodes as each side sees them. The in-process host gives the browser
// side and the renderer side their own objects for one browser or frame; both share its
// identifier, URL and tree.

#include <cstdint>
#include <vector>

#include "platform/cef/src/cef_process_message.h"
#include "platform/cef/src/cef_types.h"
#include "platform/cef/src/cef_v8.h"

class CefFrame;
class CefBrowser;

struct CefWindowInfo;
struct CefBrowserSettings;
struct CefCompositionUnderline;
struct CefKeyEvent;
struct CefRange;
class CefClient;
class CefDragData;
enum cef_paint_element_type_t : int;
enum cef_drag_operations_mask_t : uint32_t;

// The set of storage and settings a browser shares with others; the stand-in keeps one, so
// browsers are created with a null context.
class CefRequestContext : public virtual CefBaseRefCounted {};

// The browser-side controls of a browser. Off-screen browsers (platform/cef/src/
// offscreen_browser_host.h) take input and paint requests; the defaults do nothing.
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  enum MouseButtonType {
    MBT_LEFT = 0,
    MBT_MIDDLE,
    MBT_RIGHT,
  };
  using DragOperationsMask = cef_drag_operations_mask_t;

  // Creates a browser asynchronously on the UI thread: the client's OnAfterCreated reports it.
  // False when no browser can be made (no in-process host runs).
  static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefString& url, const CefBrowserSettings& settings,
                            CefRefPtr<CefDictionaryValue> extraInfo,
                            CefRefPtr<CefRequestContext> requestContext);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the browser to close; `forceClose` skips the page's unload handlers.
  virtual void CloseBrowser(bool forceClose) = 0;
  // True for an off-screen (windowless) browser.
  virtual bool IsWindowRenderingDisabled() = 0;
  // The browser's own window (windowed browsers), else null.
  virtual CefWindowHandle GetWindowHandle() { return nullptr; }

  virtual void WasResized() {}
  virtual void WasHidden(bool hidden) {}
  virtual void Invalidate(cef_paint_element_type_t type) {}
  virtual void NotifyScreenInfoChanged() {}
  virtual void NotifyMoveOrResizeStarted() {}
  virtual void SetFocus(bool focus) {}
  // Page zoom: factor = 1.2 ^ level. Hosts without zoom keep level 0.
  virtual double GetZoomLevel() { return 0.0; }
  virtual void SetZoomLevel(double level) {}

  virtual void SendKeyEvent(const CefKeyEvent& event) {}
  virtual void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                   int clickCount) {}
  virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {}
  virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {}
  virtual void SendTouchEvent(const CefTouchEvent& event) {}
  virtual void SendCaptureLostEvent() {}

  virtual void ImeSetComposition(const CefString& text,
                                 const std::vector<CefCompositionUnderline>& underlines,
                                 const CefRange& replacementRange, const CefRange& selectionRange) {}
  virtual void ImeCommitText(const CefString& text, const CefRange& replacementRange, int relativeCursorPos) {
  }
  virtual void ImeFinishComposingText(bool keepSelection) {}
  virtual void ImeCancelComposition() {}

  virtual void DragTargetDragEnter(CefRefPtr<CefDragData> dragData, const CefMouseEvent& event,
                                   DragOperationsMask allowedOps) {}
  virtual void DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowedOps) {}
  virtual void DragTargetDragLeave() {}
  virtual void DragTargetDrop(const CefMouseEvent& event) {}
  virtual void DragSourceEndedAt(int x, int y, DragOperationsMask op) {}
  virtual void DragSourceSystemDragEnded() {}

  virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings, const CefPoint& inspectElementAt) {}
  virtual void CloseDevTools() {}
  virtual bool HasDevTools() { return false; }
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
