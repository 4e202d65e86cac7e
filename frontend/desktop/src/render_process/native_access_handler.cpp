#include "frontend/desktop/src/render_process/native_access_handler.h"

#include <nlohmann/json.hpp>

#include "frontend/desktop/src/app/native_access_registry.h"
#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/perf_marks.h"

namespace tovra {

namespace {

bool isTabFunction(const std::string& name) {
  return name == "openTab" || name == "closeTab" || name == "moveTab" || name == "selectTab";
}

}  // namespace

std::string tovraPerfScript() {
  return "__tovraPerf = {};\n"
         "(function () {\n"
         "  native function perfMark();\n"
         "  __tovraPerf.mark = function (name) { return perfMark(name); };\n"
         "})();\n";
}

std::string velquinAppScript(const std::string& version) {
  return "var velquinApp;\n"
         "if (!velquinApp) velquinApp = {};\n"
         "(function () {\n"
         "  velquinApp.platform = 'windows';\n"
         "  velquinApp.appVersion = '" +
         version +
         "';\n"
         "  native function sendMessage();\n"
         "  native function setMessageCallback();\n"
         "  native function removeMessageCallback();\n"
         "  native function call();\n"
         "  native function register();\n"
         "  native function unRegister();\n"
         "  native function openTab();\n"
         "  native function closeTab();\n"
         "  native function moveTab();\n"
         "  native function selectTab();\n"
         "  native function fileStorage();\n"
         "  native function sessionStorage();\n"
         "  velquinApp.sendMessage = function (name, args) { return sendMessage(name, args); };\n"
         "  velquinApp.setMessageCallback = function (name, cb) { return setMessageCallback(name, cb); };\n"
         "  velquinApp.removeMessageCallback = function (name) { return removeMessageCallback(name); };\n"
         "  velquinApp.call = function (functionName, arg1, arg2) {\n"
         "    if (typeof arg1 === 'function') return call(functionName, arg1);\n"
         "    return call(functionName, JSON.stringify(arg1), arg2);\n"
         "  };\n"
         "  velquinApp.register = function (functionName, cb) { return register(functionName, cb); };\n"
         "  velquinApp.unRegister = function (functionName) { return unRegister(functionName); };\n"
         "  velquinApp.openTab = function (param) { return openTab(param); };\n"
         "  velquinApp.closeTab = function (param) { return closeTab(param); };\n"
         "  velquinApp.moveTab = function (param) { return moveTab(param); };\n"
         "  velquinApp.selectTab = function (param) { return selectTab(param); };\n"
         "  velquinApp.fileStorage = function (param, cb) { return fileStorage(param, cb); };\n"
         "  velquinApp.sessionStorage = function (param, cb) { return sessionStorage(param, cb); };\n"
         "})();\n";
}

bool NativeAccessHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                  const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                  CefString& exception) {
  const std::string function = name.ToString();
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Context> entered = CefV8Context::GetEnteredContext();
  if (!current || !entered || !current->IsValid() || !entered->IsValid()) {
    exception = "Native access denied: " + function + " (invalid context)";
    return true;
  }
  if (!current->IsSame(entered)) {
    exception = "Native access denied: " + function + " (caller context mismatch)";
    return true;
  }
  CefRefPtr<CefFrame> frame = current->GetFrame();
  if (const std::string reason =
          NativeAccessRegistry::instance().authorizeFrame(current->GetBrowser(), frame, false);
      !reason.empty()) {
    exception = "Native access denied: " + function + " (" + reason + ")";
    return true;
  }

  if (isTabFunction(function)) {
    if (arguments.size() == 1 && arguments[0]->IsString() && frame &&
        !arguments[0]->GetStringValue().empty()) {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(function);
      message->GetArgumentList()->SetString(0, arguments[0]->GetStringValue());
      frame->SendProcessMessage(PID_BROWSER, message);
      return true;
    }
  } else if (function == "perfMark") {
    if (!arguments.empty() && arguments[0]->IsString()) {
      const std::string mark = arguments[0]->GetStringValue().ToString();
      if (mark == "sample") {
        retval = CefV8Value::CreateString(perf_marks::memorySample());
        return true;
      }
      if (mark == "start") perf_marks::measureStart();
      if (mark == "end") perf_marks::measureEnd();
      retval = CefV8Value::CreateBool(true);
      return true;
    }
  } else if (function == "fileStorage" || function == "sessionStorage") {
    CefString storageException;
    if (storage(function, arguments, storageException)) {
      exception = storageException;
      return true;
    }
  }
  if (cefview::CefJSHandler::Execute(name, object, arguments, retval, exception)) return true;
  exception = "Invalid method arguments";
  return true;
}

bool NativeAccessHandler::storage(const std::string& called, const CefV8ValueList& arguments,
                                  CefString& exception) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!frame) return false;
  std::string kind = called;
  if (kind == "fileStorage") {
    const AppUrl url = parseAppUrl(frame->GetURL().ToString());
    const bool driveOrFile =
        url.path == "/drive" || url.path.rfind("/drive/", 0) == 0 || url.path.rfind("/file/", 0) == 0;
    if (url.origin.rfind("https://", 0) == 0 && driveOrFile) kind = "sessionStorage";
  }
  if (arguments.empty() || !arguments[0]->IsString() || arguments[0]->GetStringValue().empty()) return false;
  const std::string request = arguments[0]->GetStringValue().ToString();
  const nlohmann::json parsed = nlohmann::json::parse(request, nullptr, false);
  const bool hasCallback = arguments.size() > 1 && arguments[1]->IsFunction();
  if (parsed.is_object() && parsed.value("function", nlohmann::json()) == "onUpdate") {
    const nlohmann::json fileName = parsed.value("fileName", nlohmann::json());
    if (fileName.is_string() && !fileName.get<std::string>().empty() && hasCallback) {
      bridge()->registerJsFunction(kind + "_onUpdate", arguments[1], true);
      CefRefPtr<CefProcessMessage> message =
          CefProcessMessage::Create(kind == "sessionStorage" ? "Velquin_RegisterSessionStorageListener"
                                                             : "Velquin_RegisterFileStorageListener");
      message->GetArgumentList()->SetString(0, fileName.get<std::string>());
      frame->SendProcessMessage(PID_BROWSER, message);
    } else {
      exception = "onUpdate requires fileName and callback";
    }
    return true;
  }
  (void)bridge()->callNativeFunction(kind, request, hasCallback ? arguments[1] : nullptr);
  return true;
}

}  // namespace tovra
