#include "frontend/desktop/src/render_process/renderer_app_delegate.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/log/log.h"
#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/native_access_registry.h"
#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/bridge/interaction_extension.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_api.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_callback.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_transport.h"
#include "frontend/desktop/src/render_process/canvas/editor_canvas.h"
#include "frontend/desktop/src/render_process/perf_hooks.h"
#include "frontend/desktop/src/render_process/perf_marks.h"
#include "interaction/src/platform_cef_event_handler.h"

namespace tovra {

void RendererAppDelegate::OnWebKitInitialized() {
  LOG(INFO) << "Renderer: OnWebKitInitialized";
  if (!bridge_) bridge_ = std::make_shared<cefview::CefJsBridgeRender>();
  nativeHandler_ = new NativeAccessHandler(bridge_);
  CefRegisterExtension("v8/velquinApp", velquinAppScript(AppConfig::appVersion()), nativeHandler_);
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
  if (commandLine && commandLine->HasSwitch("enable-perf"))
    CefRegisterExtension("v8/tovraPerf", tovraPerfScript(), nativeHandler_);
}

void RendererAppDelegate::OnBrowserCreated(CefRefPtr<CefBrowser> browser,
                                           CefRefPtr<CefDictionaryValue> extra) {
  if (!bridge_) bridge_ = std::make_shared<cefview::CefJsBridgeRender>();
  static bool perfSetUp = false;
  if (!perfSetUp) {
    perfSetUp = true;
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
    const std::string dir =
        commandLine ? commandLine->GetSwitchValue("enable-perf").ToString() : std::string();
    if (!dir.empty()) PerfTrace::instance().start(dir, "renderer");
    installPerfHooks();
  }
  if (!extra) return;
  if (browser && extra->GetType("NativePageUrl") == VTYPE_STRING &&
      extra->GetType("NativeRemoteOrigin") == VTYPE_STRING) {
    NativeAccessRegistry::instance().registerBrowser(browser, extra->GetString("NativePageUrl").ToString(),
                                                     extra->GetString("NativeRemoteOrigin").ToString());
  }
  if (extra->GetType("ScreenInfo") == VTYPE_LIST) {
    CefRefPtr<CefListValue> screen = extra->GetList("ScreenInfo");
    if (screen && screen->GetSize() > 1)
      EditorCanvas::instance().setInitialSize(screen->GetInt(0), screen->GetInt(1));
  }
  needStartupDialog_ = extra->GetBool("NeedStartupDialog");
  if (needStartupDialog_ && extra->HasKey("DebugPipeName"))
    debugPipeName_ = extra->GetString("DebugPipeName").ToString();
  if (extra->HasKey("WebFallback")) webFallback_ = extra->GetBool("WebFallback");
}

void RendererAppDelegate::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  NativeAccessRegistry::instance().unregisterBrowser(browser);
}

void RendererAppDelegate::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefV8Context> context) {
  const int pid = static_cast<int>(getpid());
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  const std::string frameId = frame ? frame->GetIdentifier().ToString() : std::string();
  if (!NativeAccessRegistry::instance().isFrameAuthorized(browser, frame, false)) {
    if (context && context->IsValid() &&
        !context->GetGlobal()->SetValue("velquinApp", CefV8Value::CreateUndefined())) {
      // The extension declares velquinApp with `var`, which cannot be redefined; assigning
      // still takes the object away from the frame's scripts.
      CefRefPtr<CefV8Value> ignored;
      CefRefPtr<CefV8Exception> exception;
      context->Eval("velquinApp = undefined;", frame ? frame->GetURL() : CefString(), 0, ignored, exception);
    }
    return;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_RendererFrame");
  message->GetArgumentList()->SetInt(0, pid);
  frame->SendProcessMessage(PID_BROWSER, message);
  if (needStartupDialog_ && !debugPipeName_.empty()) {
    waitForDebugger();
    needStartupDialog_ = false;
  }

  if (url.find("plugin-sandbox") != std::string::npos) return;
  if (!NativeAccessRegistry::instance().isFrameAuthorized(browser, frame, true) ||
      wiredFrames_.count(frameId))
    return;
  if (webFallback_) {
    LOG(INFO) << "Renderer: web-fallback mode, skip native canvas wiring for frame " << frameId;
    return;
  }
  wiredFrames_.insert(frameId);
  // The functions land on this object; the handlers' installs add them in this order.
  context->GetGlobal()->SetValue("cefExtension", CefV8Value::CreateObject());
  V8HandlerApi::install(context);
  V8HandlerTransport::install(context);
  V8HandlerCallback::install(context);
  bindInteractionExtensions(context);
  EditorCanvas::instance().onContextCreated(browser);
}

void RendererAppDelegate::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context) {
  const std::string frameId = frame ? frame->GetIdentifier().ToString() : std::string();
  if (wiredFrames_.erase(frameId)) {
    EditorCanvas::instance().onContextReleased();
    releaseCallbacksForContext(context);
  }
  if (bridge_) {
    bridge_->removeCallbacksWithFrame(frame);
    bridge_->removeFunctionsWithFrame(frame);
  }
}

namespace {

// Sends `name` with the value of the script when it yields a non-empty string.
void answerWithStorageValue(CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context, const char* script,
                            const char* name) {
  CefRefPtr<CefV8Value> value;
  CefRefPtr<CefV8Exception> exception;
  if (!context->Eval(script, frame->GetURL(), 0, value, exception) || !value || !value->IsString()) return;
  const CefString text = value->GetStringValue();
  if (text.empty()) return;
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(name);
  answer->GetArgumentList()->SetString(0, text);
  frame->SendProcessMessage(PID_BROWSER, answer);
}

// Appends the integer rectangle of the page's active element ("caretX", "caretY", "caretWidth",
// "caretHeight") when the node is editable, the frame's context can be entered and the rectangle
// is not empty.
void appendCaretRect(CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node,
                     CefRefPtr<CefProcessMessage> message) {
  if (!node || !node->IsEditable() || !frame) return;
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  if (!context || !context->IsValid() || !context->Enter()) return;
  int rect[4] = {0, 0, 0, 0};
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> document = global ? global->GetValue("document") : nullptr;
  CefRefPtr<CefV8Value> element =
      document && document->IsObject() ? document->GetValue("activeElement") : nullptr;
  CefRefPtr<CefV8Value> measure =
      element && element->IsObject() ? element->GetValue("getBoundingClientRect") : nullptr;
  CefRefPtr<CefV8Value> box =
      measure && measure->IsFunction() ? measure->ExecuteFunction(element, CefV8ValueList()) : nullptr;
  if (box && box->IsObject()) {
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      CefRefPtr<CefV8Value> value = box->GetValue(keys[i]);
      const double number = value && (value->IsDouble() || value->IsInt()) ? value->GetDoubleValue() : 0;
      rect[i] = number > -2147483648.0 && number < 2147483648.0 ? static_cast<int>(number) : 0;
    }
  }
  context->Exit();
  if (rect[2] <= 0 && rect[3] <= 0) return;
  CefRefPtr<CefDictionaryValue> caret = CefDictionaryValue::Create();
  caret->SetInt("caretX", rect[0]);
  caret->SetInt("caretY", rect[1]);
  caret->SetInt("caretWidth", rect[2]);
  caret->SetInt("caretHeight", rect[3]);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetDictionary(args->GetSize(), caret);
}

}  // namespace

bool RendererAppDelegate::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefProcessId sourceProcess,
                                                   CefRefPtr<CefProcessMessage> message) {
  if (!message || sourceProcess != PID_BROWSER) return true;
  if (!NativeAccessRegistry::instance().isFrameAuthorized(browser, frame, false)) return true;
  const std::string name = message->GetName().ToString();
  if (name == "Velquin_RequestAuthToken") {
    CefRefPtr<CefV8Context> context = frame->GetV8Context();
    if (context && context->IsValid() && context->Enter()) {
      answerWithStorageValue(frame, context, "localStorage.getItem('authToken')",
                             "Velquin_AuthTokenResponse");
      answerWithStorageValue(frame, context, "localStorage.getItem('user')", "Velquin_UserInfoResponse");
      context->Exit();
    }
    return true;
  }
  if (name == "OnLoadEndNotification" && !wiredFrames_.empty()) {
    injectInteractionScripts(browser, frame);
    EditorCanvas::instance().hideWebCanvas();
    return true;
  }
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == "Velquin_SurfaceSizeChange" && !wiredFrames_.empty()) {
    EditorCanvas::instance().onSurfaceSizeChanged(args->GetInt(0), args->GetInt(1));
    return true;
  }
  if (name == "Velquin_ScreenInfoChange" && !wiredFrames_.empty()) {
    EditorCanvas::instance().onScreenSizeChanged(args->GetInt(0), args->GetInt(1));
    return true;
  }
  if (name == "Velquin_CanvasVisibility") {
    EditorCanvas::instance().onVisibilityChanged(!args->GetBool(0));
    return true;
  }
  if (name == "Velquin_SystemHotkeyReset") {
    ExtendC_HandleBlurEvent();
    return true;
  }
  return false;
}

void RendererAppDelegate::OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                               CefRefPtr<CefDOMNode> node) {
  const bool editable = node && node->IsEditable();
  const bool textInput = node && node->IsElement() && node->GetElementAttribute("id") == "velquin_text_input";
  if (!editable && editable == lastFocusEditable_ && textInput == lastFocusTextInput_) return;
  lastFocusEditable_ = editable;
  lastFocusTextInput_ = textInput;
  if (!frame) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("FocusedNodeChanged");
  message->GetArgumentList()->SetBool(0, editable);
  message->GetArgumentList()->SetBool(1, textInput);
  appendCaretRect(frame, node, message);
  frame->SendProcessMessage(PID_BROWSER, message);
}

void RendererAppDelegate::waitForDebugger() {
  if (debugPipe_ < 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool fits = debugPipeName_.size() < sizeof address.sun_path;
    if (fits) std::memcpy(address.sun_path, debugPipeName_.c_str(), debugPipeName_.size() + 1);
    if (fd < 0 || !fits || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int error = fits ? errno : ENAMETOOLONG;
      if (fd >= 0) close(fd);
      LOG(ERROR) << "Debug pipe (renderer): failed to connect to named pipe, error: " << error;
      return;
    }
    debugPipe_ = fd;
  }
  // The process id as 4 bytes, little-endian.
  const uint32_t pid = static_cast<uint32_t>(getpid());
  const unsigned char bytes[4] = {static_cast<unsigned char>(pid), static_cast<unsigned char>(pid >> 8),
                                  static_cast<unsigned char>(pid >> 16),
                                  static_cast<unsigned char>(pid >> 24)};
  const ssize_t written = send(debugPipe_, bytes, sizeof bytes, MSG_NOSIGNAL);
  if (written != static_cast<ssize_t>(sizeof bytes)) {
    LOG(ERROR) << "Debug pipe (renderer): failed to write PID to pipe, error: " << (written < 0 ? errno : 0);
  } else {
    // One answer of at most 63 bytes; this thread waits for it.
    char answer[64] = {};
    iovec part{answer, 63};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t got = recvmsg(debugPipe_, &header, 0);
    if (got > 0 && (header.msg_flags & MSG_TRUNC)) {
      LOG(ERROR) << "Debug pipe (renderer): failed to read confirmation from pipe, error: " << EMSGSIZE;
    } else if (got > 0) {
      if (std::strcmp(answer, "DEBUGGER_ATTACHED") == 0)
        LOG(INFO) << "Debug pipe (renderer): debugger attach confirmed, continuing execution";
      else
        LOG(WARNING) << "Debug pipe (renderer): received unexpected confirmation message";
    }
  }
  close(debugPipe_);
  debugPipe_ = -1;
}

void RendererAppDelegate::OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                              CefRefPtr<CefV8Context>, CefRefPtr<CefV8Exception> exception,
                                              CefRefPtr<CefV8StackTrace> stackTrace) {
  LOG(ERROR) << "Uncaught JavaScript exception:";
  if (!exception) return;
  LOG(ERROR) << "  Message: " << exception->GetMessage().ToString();
  LOG(ERROR) << "  Source: " << exception->GetScriptResourceName().ToString() << " @ line "
             << exception->GetLineNumber();
  LOG(ERROR) << "  Source line: " << exception->GetSourceLine().ToString();
  if (stackTrace && stackTrace->GetFrameCount() > 0) {
    LOG(ERROR) << "  Stack trace:";
    for (int i = 0; i < stackTrace->GetFrameCount(); ++i) {
      CefRefPtr<CefV8StackFrame> f = stackTrace->GetFrame(i);
      LOG(ERROR) << "    " << f->GetFunctionName().ToString() << " @ " << f->GetScriptName().ToString() << ":"
                 << f->GetLineNumber();
    }
  }
}

}  // namespace tovra
