#include "frontend/desktop/src/render_process/bridge/v8_handler_api.h"

#include <unordered_map>
#include <vector>

#include "absl/log/log.h"
#include "frontend/desktop/src/app/native_access_registry.h"
#include "frontend/desktop/src/render_process/bridge/api_entries.h"

namespace tovra {

namespace {

// The handler's own view of the API table: names in lookup order and a map to the entries.
struct ApiLookup {
  std::vector<std::string> names;
  std::unordered_map<std::string, ApiEntry> entries;
};

const ApiLookup& apiLookup() {
  static const ApiLookup lookup = [] {
    ApiLookup out;
    for (const auto& [name, entry] : apiTable()) {
      if (out.entries.emplace(name, entry).second) out.names.push_back(name);
    }
    return out;
  }();
  return lookup;
}

}  // namespace

bool runWithEditorAccess(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception, const V8HandlerBody& body) {
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Context> entered = CefV8Context::GetEnteredContext();
  if (current && entered && current->IsValid() && current->IsSame(entered) &&
      NativeAccessRegistry::instance().isFrameAuthorized(current->GetBrowser(), current->GetFrame(), true)) {
    return body(name, object, arguments, retval, exception);
  }
  exception = "Editor access denied";
  return true;
}

void addExtensionFunction(CefRefPtr<CefV8Value> global, const std::string& name,
                          CefRefPtr<CefV8Handler> handler) {
  if (!global) return;
  CefRefPtr<CefV8Value> extension = global->GetValue("cefExtension");
  if (!extension || !extension->IsObject()) return;
  extension->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
}

V8FunctionTable::V8FunctionTable(std::vector<std::pair<std::string, Function>> functions)
    : ordered_(std::move(functions)), byName_(ordered_.begin(), ordered_.end()) {}

void V8FunctionTable::install(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Handler> handler) const {
  if (!context) return;
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  for (const auto& entry : ordered_) addExtensionFunction(global, entry.first, handler);
}

bool V8FunctionTable::execute(const CefString& name, CefRefPtr<CefV8Value> object,
                              const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                              CefString& exception) const {
  return runWithEditorAccess(
      name, object, arguments, retval, exception,
      [this](const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
             CefRefPtr<CefV8Value>& retval, CefString& exception) {
        auto it = byName_.find(name.ToString());
        return it != byName_.end() && it->second(arguments, retval, exception);
      });
}

void V8HandlerApi::install(CefRefPtr<CefV8Context> context) {
  if (!context) return;
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<V8HandlerApi> handler = new V8HandlerApi();
  addExtensionFunction(global, "callApi", handler);
  addExtensionFunction(global, "getApis", handler);
}

bool V8HandlerApi::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                           const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                           CefString& exception) {
  return runWithEditorAccess(
      name, object, arguments, retval, exception,
      [](const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
         CefRefPtr<CefV8Value>& retval, CefString& exception) {
        const std::string function = name.ToString();
        if (function == "getApis") {
          const ApiLookup& lookup = apiLookup();
          CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(lookup.names.size()));
          for (size_t i = 0; i < lookup.names.size(); ++i)
            array->SetValue(static_cast<int>(i), CefV8Value::CreateString(lookup.names[i]));
          retval = array;
          return true;
        }
        if (function == "callApi" && arguments.size() == 2) {
          const std::string api =
              arguments[0]->IsString() ? arguments[0]->GetStringValue().ToString() : std::string();
          const ApiLookup& lookup = apiLookup();
          auto it = lookup.entries.find(api);
          if (it == lookup.entries.end()) {
            exception = "Invalid Call";
            LOG(WARNING) << "!!!!!! Important, Editor Api not found : " << api;
            return false;
          }
          const int32_t handle =
              arguments[1]->IsUInt() ? static_cast<int32_t>(arguments[1]->GetUIntValue()) : 0;
          retval = CefV8Value::CreateUInt(static_cast<uint32_t>(it->second(handle)));
          return true;
        }
        exception = "Invalid arguments";
        LOG(WARNING) << "Invalid call and arguments for function: " << function;
        return false;
      });
}

}  // namespace tovra
