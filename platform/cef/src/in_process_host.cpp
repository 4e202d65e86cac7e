#include "platform/cef/src/in_process_host.h"

#include <v8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/page_loader.h"
#include "platform/cef/src/page_runtime.h"
#include "platform/cef/src/v8_internal_p.h"

namespace cef {

namespace {

struct BrowserNode;

struct FrameNode {
  InProcessHost::Impl* host = nullptr;
  std::shared_ptr<BrowserNode> browser;
  std::weak_ptr<FrameNode> parent;
  CefString id, name, url;
  bool main = false;
  bool valid = true;
  std::shared_ptr<ContextState> context;
  CefRefPtr<CefFrame> views[2];  // [0] browser side, [1] renderer side
};

// One document being loaded into a frame: its scripts run one after another.
struct PageRun {
  std::shared_ptr<FrameNode> frame;
  std::weak_ptr<ContextState> context;
  std::string url;
  int status = 0;
  HtmlPage page;
  size_t next = 0;
  std::function<void(int)> done;
};

struct BrowserNode {
  InProcessHost::Impl* host = nullptr;
  int id = 0;
  bool popup = false;
  bool valid = true;
  int nextFrame = 1;
  std::weak_ptr<BrowserNode> opener;
  std::vector<std::shared_ptr<FrameNode>> frames;  // frames[0] is the main frame
  CefRefPtr<CefBrowser> views[2];
  CefRefPtr<CefBrowserHost> browserHost;  // browser side only
  CefRefPtr<CefClient> client;            // receives the renderer's messages when set
};

InProcessHost* currentHost = nullptr;  // one host at a time per process

std::string originOf(const CefString& url) {
  std::string u = url.ToString();
  size_t scheme = u.find("://");
  if (scheme == std::string::npos) return u.substr(0, u.find(':') + 1);
  size_t end = u.find_first_of("/?#", scheme + 3);
  return u.substr(0, end);
}

}  // namespace

struct InProcessHost::Impl {
  CefRefPtr<CefApp> app;
  CefRefPtr<CefRenderProcessHandler> handler;
  CefRefPtr<CefClient> client;
  RendererCore core;
  RendererCore* previousCore = nullptr;
  InProcessHost* previousHost = nullptr;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
  std::unique_ptr<v8::Locker> locker;
  std::vector<std::shared_ptr<BrowserNode>> browsers;
  // Every node ever made: the host cuts the node/view cycles of all of them when it goes.
  std::vector<std::shared_ptr<BrowserNode>> allBrowsers;
  std::vector<std::shared_ptr<FrameNode>> allFrames;
  int nextBrowserId = 1;
  int scriptDepth = 0;
  std::map<std::string, std::map<CefString, CefString>> storage;  // origin -> key -> value
  std::vector<BrowserMessage> toBrowser;
  std::vector<ConsoleMessage> console;
  // Callbacks of the page's fetch calls still waiting for their answer, by id.
  std::map<int, v8::Global<v8::Function>> pendingFetches;
  int nextFetch = 1;
  // Loads finish on threads that may outlive the host: their answers find it through this.
  std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);

  v8::Isolate* isolate() const { return core.isolate; }

  void runMicrotasks() {
    if (scriptDepth == 0) core.isolate->PerformMicrotaskCheckpoint();
  }

  std::shared_ptr<FrameNode> nodeOf(const CefRefPtr<CefFrame>& frame);
  std::shared_ptr<BrowserNode> nodeOf(const CefRefPtr<CefBrowser>& browser);
  std::shared_ptr<FrameNode> addFrame(const std::shared_ptr<BrowserNode>& b,
                                      const std::shared_ptr<FrameNode>& parent, const CefString& name,
                                      const CefString& url);
  std::shared_ptr<BrowserNode> addBrowser(const CefString& url, bool popup,
                                          const std::shared_ptr<BrowserNode>& opener,
                                          CefRefPtr<CefDictionaryValue> extra);
  void createContext(const std::shared_ptr<FrameNode>& f);
  void releaseContext(FrameNode& f);
  void dropFrame(const std::shared_ptr<FrameNode>& f);
  // Drops the frame's sub-frames and context and gives it a new context at `url`.
  void navigateFrame(const std::shared_ptr<FrameNode>& f, const CefString& url);
  void dropBrowser(const std::shared_ptr<BrowserNode>& b);
  std::vector<std::shared_ptr<FrameNode>> childrenOf(const FrameNode& f);

  // Runs `body` at the top level of the context; uncaught exceptions are reported.
  template <class Body>
  bool runTop(const std::shared_ptr<ContextState>& state, Body&& body, CefRefPtr<CefV8Value>* out);
  void reportUncaught(const std::shared_ptr<ContextState>& state, v8::Local<v8::Message> message);
  // A script at the top level of the frame's context; an empty URL means the frame's.
  bool runFrameScript(const FrameNode& f, const CefString& code, const CefString& scriptUrl, int startLine,
                      CefRefPtr<CefV8Value>* result);
  // Calls one of the page runtime's hooks in the frame's context.
  void callRuntime(const FrameNode& f, const char* hook, CefRefPtr<CefV8Value> argument);

  void sendToBrowser(const std::shared_ptr<FrameNode>& f, CefRefPtr<CefProcessMessage> message);
  void sendToRenderer(const std::shared_ptr<FrameNode>& f, CefRefPtr<CefProcessMessage> message);

  // Page runtime natives.
  static FrameNode* frameOf(const v8::FunctionCallbackInfo<v8::Value>& info,
                            std::shared_ptr<ContextState>* state);
  static void nativeSchedule(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeConsole(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeStorage(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeFocusChanged(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeReportError(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeNow(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void nativeFetch(const v8::FunctionCallbackInfo<v8::Value>& info);

  // Runs `task` on the renderer thread if the host still exists then.
  static void postToRenderer(const std::weak_ptr<Impl*>& host, std::function<void(Impl&)> task);
  void deliverFetch(int id, const std::weak_ptr<ContextState>& context, const LoadedResource& r);
  void startPage(const std::shared_ptr<PageRun>& run, const LoadedResource& document);
  void continuePage(const std::shared_ptr<PageRun>& run);
  void finishPage(const std::shared_ptr<PageRun>& run, int status);
};

namespace {

// ---------------------------------------------------------------------------------------------
// Views

class BrowserView : public CefBrowser {
 public:
  BrowserView(std::shared_ptr<BrowserNode> node, int side) : node_(std::move(node)), side_(side) {}
  bool IsValid() override { return node_->valid && node_->host; }
  int GetIdentifier() override { return node_->id; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == node_->id; }
  bool IsPopup() override { return node_->popup; }
  bool HasDocument() override { return IsValid(); }
  CefRefPtr<CefBrowserHost> GetHost() override { return side_ == 0 ? node_->browserHost : nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override {
    return node_->frames.empty() ? nullptr : node_->frames.front()->views[side_];
  }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString& identifier) override {
    for (auto& f : node_->frames)
      if (f->id == identifier) return f->views[side_];
    return nullptr;
  }
  CefRefPtr<CefFrame> GetFrameByName(const CefString& name) override {
    for (auto& f : node_->frames)
      if (f->name == name) return f->views[side_];
    return nullptr;
  }
  size_t GetFrameCount() override { return node_->frames.size(); }
  void GetFrameIdentifiers(std::vector<CefString>& identifiers) override {
    for (auto& f : node_->frames) identifiers.push_back(f->id);
  }
  void GetFrameNames(std::vector<CefString>& names) override {
    for (auto& f : node_->frames) names.push_back(f->name);
  }
  const std::shared_ptr<BrowserNode>& node() const { return node_; }

 private:
  std::shared_ptr<BrowserNode> node_;
  int side_;
  IMPLEMENT_REFCOUNTING(BrowserView);
};

class FrameView : public CefFrame {
 public:
  FrameView(std::shared_ptr<FrameNode> node, int side) : node_(std::move(node)), side_(side) {}
  bool IsValid() override { return node_->valid && node_->host; }
  bool IsMain() override { return node_->main; }
  bool IsFocused() override { return node_->main; }
  CefString GetName() override { return node_->name; }
  CefString GetIdentifier() override { return node_->id; }
  CefRefPtr<CefFrame> GetParent() override {
    auto p = node_->parent.lock();
    return p ? p->views[side_] : nullptr;
  }
  CefString GetURL() override { return node_->url; }
  CefRefPtr<CefBrowser> GetBrowser() override {
    return node_->browser ? node_->browser->views[side_] : nullptr;
  }
  CefRefPtr<CefV8Context> GetV8Context() override {
    if (side_ != 1 || !IsValid() || !node_->context) return nullptr;
    return V8Access::contextOf(node_->context);
  }
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
  void LoadURL(const CefString& url) override;
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  const std::shared_ptr<FrameNode>& node() const { return node_; }

 private:
  std::shared_ptr<FrameNode> node_;
  int side_;
  IMPLEMENT_REFCOUNTING(FrameView);
};

class DomNode : public CefDOMNode {
 public:
  DomNode(std::shared_ptr<ContextState> context, CefRefPtr<CefV8Value> node)
      : context_(std::move(context)), node_(std::move(node)) {}

  CefDOMNodeType GetType() override {
    int t = info("type")->GetIntValue();
    return t == 1   ? DOM_NODE_TYPE_ELEMENT
           : t == 3 ? DOM_NODE_TYPE_TEXT
           : t == 9 ? DOM_NODE_TYPE_DOCUMENT
                    : DOM_NODE_TYPE_UNSUPPORTED;
  }
  bool IsText() override { return GetType() == DOM_NODE_TYPE_TEXT; }
  bool IsElement() override { return GetType() == DOM_NODE_TYPE_ELEMENT; }
  bool IsEditable() override { return info("editable")->GetBoolValue(); }
  bool IsFormControlElement() override { return info("formControl")->GetBoolValue(); }
  bool IsSame(CefRefPtr<CefDOMNode> that) override {
    auto* other = dynamic_cast<DomNode*>(that.get());
    return other && node_->IsSame(other->node_);
  }
  CefString GetName() override { return info("name")->GetStringValue(); }
  CefString GetValue() override { return info("value")->GetStringValue(); }
  CefString GetElementTagName() override { return info("tag")->GetStringValue(); }
  bool HasElementAttribute(const CefString& attrName) override {
    return call("hasAttribute", attrName)->GetBoolValue();
  }
  CefString GetElementAttribute(const CefString& attrName) override {
    return call("getAttribute", attrName)->GetStringValue();
  }
  CefString GetElementInnerText() override { return info("text")->GetStringValue(); }

 private:
  CefRefPtr<CefV8Value> orUndefined(CefRefPtr<CefV8Value> v) { return v ? v : CefV8Value::CreateUndefined(); }
  CefRefPtr<CefV8Value> info(const char* key) {
    if (!context_->valid || !context_->runtime) return CefV8Value::CreateUndefined();
    auto fn = context_->runtime->GetValue("nodeInfo");
    auto r = fn ? fn->ExecuteFunctionWithContext(V8Access::contextOf(context_), context_->runtime, {node_})
                : nullptr;
    return orUndefined(r && r->IsObject() ? r->GetValue(key) : nullptr);
  }
  CefRefPtr<CefV8Value> call(const char* method, const CefString& arg) {
    if (!context_->valid || node_->GetValue("nodeType")->GetIntValue() != 1)
      return CefV8Value::CreateUndefined();
    auto fn = node_->GetValue(method);
    return orUndefined(fn ? fn->ExecuteFunctionWithContext(V8Access::contextOf(context_), node_,
                                                           {CefV8Value::CreateString(arg)})
                          : nullptr);
  }

  std::shared_ptr<ContextState> context_;
  CefRefPtr<CefV8Value> node_;
  IMPLEMENT_REFCOUNTING(DomNode);
};

void FrameView::ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) {
  InProcessHost::Impl* host = node_->host;
  if (!host || !node_->valid || code.empty()) return;
  auto node = node_;
  auto run = [host, node, code, scriptUrl, startLine] {
    host->runFrameScript(*node, code, scriptUrl, startLine, nullptr);
  };
  if (side_ == 1)
    run();
  else
    CefPostTask(TID_RENDERER, std::function<void()>(run));
}

// Navigates on the renderer thread, never inside the script that asked for it.
void FrameView::LoadURL(const CefString& url) {
  InProcessHost::Impl* host = node_->host;
  if (!host || !node_->valid) return;
  std::weak_ptr<FrameNode> weak = node_;
  CefPostTask(TID_RENDERER, std::function<void()>([host, weak, url] {
                auto f = weak.lock();
                if (f && f->valid && f->host == host) host->navigateFrame(f, url);
              }));
}

void FrameView::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  InProcessHost::Impl* host = node_->host;
  if (!host || !message || !node_->valid) return;
  if (side_ == 1 && target == PID_BROWSER) host->sendToBrowser(node_, message);
  if (side_ == 0 && target == PID_RENDERER) host->sendToRenderer(node_, message);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl

std::shared_ptr<FrameNode> InProcessHost::Impl::nodeOf(const CefRefPtr<CefFrame>& frame) {
  auto* v = dynamic_cast<FrameView*>(frame.get());
  return v && v->node()->host == this ? v->node() : nullptr;
}

std::shared_ptr<BrowserNode> InProcessHost::Impl::nodeOf(const CefRefPtr<CefBrowser>& browser) {
  auto* v = dynamic_cast<BrowserView*>(browser.get());
  return v && v->node()->host == this ? v->node() : nullptr;
}

std::vector<std::shared_ptr<FrameNode>> InProcessHost::Impl::childrenOf(const FrameNode& f) {
  std::vector<std::shared_ptr<FrameNode>> out;
  for (auto& c : f.browser->frames)
    if (c->parent.lock().get() == &f) out.push_back(c);
  return out;
}

std::shared_ptr<FrameNode> InProcessHost::Impl::addFrame(const std::shared_ptr<BrowserNode>& b,
                                                         const std::shared_ptr<FrameNode>& parent,
                                                         const CefString& name, const CefString& url) {
  auto f = std::make_shared<FrameNode>();
  f->host = this;
  f->browser = b;
  f->parent = parent;
  f->id = std::to_string(b->id) + "-" + std::to_string(b->nextFrame++);
  f->name = name;
  f->url = url;
  f->main = !parent;
  f->views[0] = new FrameView(f, 0);
  f->views[1] = new FrameView(f, 1);
  b->frames.push_back(f);
  allFrames.push_back(f);
  createContext(f);
  return f;
}

std::shared_ptr<BrowserNode> InProcessHost::Impl::addBrowser(const CefString& url, bool popup,
                                                             const std::shared_ptr<BrowserNode>& opener,
                                                             CefRefPtr<CefDictionaryValue> extra) {
  auto b = std::make_shared<BrowserNode>();
  b->host = this;
  b->id = nextBrowserId++;
  b->popup = popup;
  b->opener = opener;
  b->views[0] = new BrowserView(b, 0);
  b->views[1] = new BrowserView(b, 1);
  browsers.push_back(b);
  allBrowsers.push_back(b);
  if (handler) handler->OnBrowserCreated(b->views[1], extra ? extra->Copy() : nullptr);
  addFrame(b, nullptr, CefString(), url);
  return b;
}

void InProcessHost::Impl::createContext(const std::shared_ptr<FrameNode>& f) {
  v8::Isolate* iso = isolate();
  v8::HandleScope scope(iso);
  std::vector<const char*> names;
  for (const auto& n : core.extensionNames) names.push_back(n.c_str());
  v8::ExtensionConfiguration config(static_cast<int>(names.size()), names.data());
  v8::Local<v8::Context> ctx = v8::Context::New(iso, &config);
  if (ctx.IsEmpty()) {
    std::fprintf(stderr,
                 "[cef] an extension failed to install; context of frame %s made without extensions\n",
                 f->id.ToString().c_str());
    ctx = v8::Context::New(iso);
  }
  ctx->SetSecurityToken(core.securityToken.Get(iso));
  auto state = std::make_shared<ContextState>();
  state->core = &core;
  state->context.Reset(iso, ctx);
  state->browser = f->browser->views[1];
  state->frame = f->views[1];
  state->frameNode = f.get();
  ctx->SetAlignedPointerInEmbedderData(kContextStateSlot, state.get());
  f->context = state;

  {
    v8::Context::Scope cs(ctx);
    v8::Local<v8::Object> native = v8::Object::New(iso);
    auto add = [&](const char* name, v8::FunctionCallback cb) {
      native
          ->Set(ctx, v8::String::NewFromUtf8(iso, name).ToLocalChecked(),
                v8::Function::New(ctx, cb).ToLocalChecked())
          .Check();
    };
    add("schedule", &Impl::nativeSchedule);
    add("console", &Impl::nativeConsole);
    add("storage", &Impl::nativeStorage);
    add("focusChanged", &Impl::nativeFocusChanged);
    add("reportError", &Impl::nativeReportError);
    add("now", &Impl::nativeNow);
    add("fetch", &Impl::nativeFetch);
    v8::Local<v8::Object> info = v8::Object::New(iso);
    auto set = [&](const char* key, v8::Local<v8::Value> v) {
      info->Set(ctx, v8::String::NewFromUtf8(iso, key).ToLocalChecked(), v).Check();
    };
    set("url", toV8(iso, f->url));
    set("name", toV8(iso, f->name));
    auto globalOf = [&](const std::shared_ptr<FrameNode>& n) -> v8::Local<v8::Value> {
      if (!n || !n->context || !n->context->valid) return v8::Null(iso);
      return n->context->context.Get(iso)->Global();
    };
    set("parent", globalOf(f->parent.lock()));
    set("top", f->main ? v8::Null(iso).As<v8::Value>() : globalOf(f->browser->frames.front()));
    auto opener = f->browser->opener.lock();
    set("opener", f->main && opener && !opener->frames.empty() ? globalOf(opener->frames.front())
                                                               : v8::Null(iso).As<v8::Value>());
    v8::TryCatch tc(iso);
    v8::ScriptOrigin origin(iso, v8::String::NewFromUtf8Literal(iso, "tovra:page-runtime"));
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> fn, hooks;
    v8::Local<v8::Value> argv[] = {native, info};
    if (v8::Script::Compile(ctx, v8::String::NewFromUtf8(iso, pageRuntimeScript()).ToLocalChecked(), &origin)
            .ToLocal(&script) &&
        script->Run(ctx).ToLocal(&fn) && fn->IsFunction() &&
        fn.As<v8::Function>()->Call(ctx, v8::Undefined(iso), 2, argv).ToLocal(&hooks)) {
      state->runtime = V8Access::wrap(state, hooks);
    } else {
      v8::String::Utf8Value msg(iso, tc.Exception());
      std::fprintf(stderr, "[cef] page runtime failed: %s\n", *msg ? *msg : "?");
    }
  }
  if (handler) {
    // CEF calls these with the context entered.
    v8::Context::Scope cs(ctx);
    handler->OnContextCreated(f->browser->views[1], f->views[1], V8Access::contextOf(state));
  }
  runMicrotasks();
}

void InProcessHost::Impl::releaseContext(FrameNode& f) {
  for (auto& c : childrenOf(f)) releaseContext(*c);
  auto state = f.context;
  if (!state) return;
  if (handler && state->valid) {
    v8::HandleScope scope(isolate());
    v8::Context::Scope cs(state->context.Get(isolate()));
    handler->OnContextReleased(f.browser->views[1], f.views[1], V8Access::contextOf(state));
  }
  state->invalidate();
  f.context.reset();
}

void InProcessHost::Impl::dropFrame(const std::shared_ptr<FrameNode>& f) {
  for (auto& c : childrenOf(*f)) dropFrame(c);
  releaseContext(*f);
  f->valid = false;
  auto& frames = f->browser->frames;
  frames.erase(std::remove(frames.begin(), frames.end(), f), frames.end());
}

void InProcessHost::Impl::dropBrowser(const std::shared_ptr<BrowserNode>& b) {
  if (!b->valid) return;
  if (!b->frames.empty()) releaseContext(*b->frames.front());
  if (handler) handler->OnBrowserDestroyed(b->views[1]);
  b->valid = false;
  for (auto& f : b->frames) f->valid = false;
  browsers.erase(std::remove(browsers.begin(), browsers.end(), b), browsers.end());
}

template <class Body>
bool InProcessHost::Impl::runTop(const std::shared_ptr<ContextState>& state, Body&& body,
                                 CefRefPtr<CefV8Value>* out) {
  if (!state || !state->valid) return false;
  v8::Isolate* iso = isolate();
  v8::HandleScope scope(iso);
  v8::Local<v8::Context> ctx = state->context.Get(iso);
  bool ok;
  {
    v8::Context::Scope cs(ctx);
    v8::TryCatch tc(iso);
    ++scriptDepth;
    v8::Local<v8::Value> result;
    ok = body(ctx).ToLocal(&result);
    --scriptDepth;
    if (ok && out) *out = V8Access::wrap(state, result);
    if (!ok && tc.HasCaught() && !tc.HasTerminated()) reportUncaught(state, tc.Message());
  }
  runMicrotasks();
  return ok;
}

bool InProcessHost::Impl::runFrameScript(const FrameNode& f, const CefString& code,
                                         const CefString& scriptUrl, int startLine,
                                         CefRefPtr<CefV8Value>* result) {
  if (!f.valid || !f.context) return false;
  CefString url = scriptUrl.empty() ? f.url : scriptUrl;
  return runTop(
      f.context, [&](v8::Local<v8::Context> ctx) { return runSource(isolate(), ctx, code, url, startLine); },
      result);
}

void InProcessHost::Impl::callRuntime(const FrameNode& f, const char* hook, CefRefPtr<CefV8Value> argument) {
  if (!f.context || !f.context->runtime) return;
  CefRefPtr<CefV8Value> runtime = f.context->runtime;
  auto fn = runtime->GetValue(hook);
  if (fn) fn->ExecuteFunctionWithContext(V8Access::contextOf(f.context), runtime, {argument});
  runMicrotasks();
}

void InProcessHost::Impl::reportUncaught(const std::shared_ptr<ContextState>& state,
                                         v8::Local<v8::Message> message) {
  if (!handler || !state || !state->valid || message.IsEmpty()) return;
  v8::Isolate* iso = isolate();
  v8::Local<v8::Context> ctx = state->context.Get(iso);
  handler->OnUncaughtException(state->browser, state->frame, V8Access::contextOf(state),
                               V8Access::makeException(iso, ctx, message),
                               V8Access::makeStackTrace(iso, message->GetStackTrace()));
}

void InProcessHost::Impl::sendToBrowser(const std::shared_ptr<FrameNode>& f,
                                        CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefProcessMessage> copy = message->deliveredCopy();
  CefPostTask(TID_UI, std::function<void()>([this, f, copy] {
                toBrowser.push_back({f->browser->id, f->id, copy});
                CefRefPtr<CefClient> receiver = f->browser->client ? f->browser->client : client;
                if (receiver)
                  receiver->OnProcessMessageReceived(f->browser->views[0], f->views[0], PID_RENDERER, copy);
              }));
}

void InProcessHost::Impl::sendToRenderer(const std::shared_ptr<FrameNode>& f,
                                         CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefProcessMessage> copy = message->deliveredCopy();
  CefPostTask(TID_RENDERER, std::function<void()>([this, f, copy] {
                if (!f->valid || !handler) return;
                handler->OnProcessMessageReceived(f->browser->views[1], f->views[1], PID_BROWSER, copy);
              }));
}

FrameNode* InProcessHost::Impl::frameOf(const v8::FunctionCallbackInfo<v8::Value>& info,
                                        std::shared_ptr<ContextState>* state) {
  auto s = V8Access::stateOf(info.GetIsolate()->GetCurrentContext());
  if (!s || !s->frameNode) return nullptr;
  if (state) *state = s;
  return static_cast<FrameNode*>(s->frameNode);
}

void InProcessHost::Impl::nativeSchedule(const v8::FunctionCallbackInfo<v8::Value>& info) {
  std::shared_ptr<ContextState> state;
  FrameNode* f = frameOf(info, &state);
  if (!f || info.Length() < 2) return;
  v8::Local<v8::Context> ctx = info.GetIsolate()->GetCurrentContext();
  double id = info[0]->NumberValue(ctx).FromMaybe(0);
  int64_t delay = static_cast<int64_t>(info[1]->NumberValue(ctx).FromMaybe(0));
  Impl* host = f->host;
  std::weak_ptr<ContextState> weak = state;
  CefPostDelayedTask(
      TID_RENDERER, std::function<void()>([host, weak, id] {
        auto s = weak.lock();
        if (!s || !s->valid || !s->runtime) return;
        CefRefPtr<CefV8Value> runtime = s->runtime;
        host->runTop(
            s,
            [&](v8::Local<v8::Context> ctx) -> v8::MaybeLocal<v8::Value> {
              v8::Isolate* iso = host->isolate();
              v8::Local<v8::Object> hooks = V8Access::toLocal(iso, runtime).As<v8::Object>();
              v8::Local<v8::Value> fire;
              if (!hooks->Get(ctx, v8::String::NewFromUtf8Literal(iso, "fireTimer")).ToLocal(&fire) ||
                  !fire->IsFunction())
                return {};
              v8::Local<v8::Value> argv[] = {v8::Number::New(iso, id)};
              return fire.As<v8::Function>()->Call(ctx, hooks, 1, argv);
            },
            nullptr);
      }),
      delay);
}

void InProcessHost::Impl::nativeConsole(const v8::FunctionCallbackInfo<v8::Value>& info) {
  FrameNode* f = frameOf(info, nullptr);
  if (!f || info.Length() < 2) return;
  v8::Isolate* iso = info.GetIsolate();
  f->host->console.push_back({f->id, fromV8(iso, info[0]), fromV8(iso, info[1])});
}

void InProcessHost::Impl::nativeStorage(const v8::FunctionCallbackInfo<v8::Value>& info) {
  FrameNode* f = frameOf(info, nullptr);
  if (!f || info.Length() < 1) return;
  v8::Isolate* iso = info.GetIsolate();
  auto& store = f->host->storage[originOf(f->url)];
  std::string op = fromV8(iso, info[0]).ToString();
  CefString key = info.Length() > 1 ? fromV8(iso, info[1]) : CefString();
  if (op == "get") {
    auto it = store.find(key);
    if (it == store.end())
      info.GetReturnValue().SetNull();
    else
      info.GetReturnValue().Set(toV8(iso, it->second));
  } else if (op == "set" && info.Length() > 2) {
    store[key] = fromV8(iso, info[2]);
  } else if (op == "remove") {
    store.erase(key);
  } else if (op == "clear") {
    store.clear();
  } else if (op == "keys") {
    v8::Local<v8::Context> ctx = iso->GetCurrentContext();
    v8::Local<v8::Array> keys = v8::Array::New(iso, static_cast<int>(store.size()));
    uint32_t i = 0;
    for (const auto& kv : store) keys->Set(ctx, i++, toV8(iso, kv.first)).Check();
    info.GetReturnValue().Set(keys);
  }
}

void InProcessHost::Impl::nativeFocusChanged(const v8::FunctionCallbackInfo<v8::Value>& info) {
  std::shared_ptr<ContextState> state;
  FrameNode* f = frameOf(info, &state);
  if (!f || !f->host->handler) return;
  CefRefPtr<CefDOMNode> node;
  if (info.Length() > 0 && info[0]->IsObject()) node = new DomNode(state, V8Access::wrap(state, info[0]));
  f->host->handler->OnFocusedNodeChanged(state->browser, state->frame, node);
}

void InProcessHost::Impl::nativeReportError(const v8::FunctionCallbackInfo<v8::Value>& info) {
  std::shared_ptr<ContextState> state;
  FrameNode* f = frameOf(info, &state);
  if (!f || info.Length() < 1) return;
  f->host->reportUncaught(state, v8::Exception::CreateMessage(info.GetIsolate(), info[0]));
}

void InProcessHost::Impl::nativeNow(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(static_cast<double>(taskRunner(TID_RENDERER).nowMs()));
}

void InProcessHost::Impl::postToRenderer(const std::weak_ptr<Impl*>& host, std::function<void(Impl&)> task) {
  CefPostTask(TID_RENDERER, std::function<void()>([host, task] {
                if (auto h = host.lock()) task(**h);
              }));
}

void InProcessHost::Impl::nativeFetch(const v8::FunctionCallbackInfo<v8::Value>& info) {
  std::shared_ptr<ContextState> state;
  FrameNode* f = frameOf(info, &state);
  if (!f || info.Length() < 3 || !info[2]->IsFunction()) return;
  v8::Isolate* iso = info.GetIsolate();
  Impl* host = f->host;
  int id = host->nextFetch++;
  host->pendingFetches[id].Reset(iso, info[2].As<v8::Function>());
  std::weak_ptr<ContextState> weak = state;
  auto deliver = [alive = std::weak_ptr<Impl*>(host->self), weak, id](const LoadedResource& r) {
    postToRenderer(alive, [weak, id, r](Impl& h) { h.deliverFetch(id, weak, r); });
  };
  std::string url = resolveUrl(f->url.ToString(), fromV8(iso, info[0]).ToString());
  if (url.empty())
    deliver(LoadedResource{});
  else
    loadResource(url, fromV8(iso, info[1]).ToString(), LoadPurpose::kFetch, deliver);
}

void InProcessHost::Impl::deliverFetch(int id, const std::weak_ptr<ContextState>& context,
                                       const LoadedResource& r) {
  auto it = pendingFetches.find(id);
  if (it == pendingFetches.end()) return;
  v8::Global<v8::Function> callback = std::move(it->second);
  pendingFetches.erase(it);
  auto state = context.lock();
  if (!state || !state->valid) return;
  runTop(
      state,
      [&](v8::Local<v8::Context> ctx) -> v8::MaybeLocal<v8::Value> {
        v8::Isolate* iso = isolate();
        v8::Local<v8::Value> arg = v8::Null(iso);
        if (r.status > 0) {
          v8::Local<v8::Object> o = v8::Object::New(iso);
          auto set = [&](const char* key, v8::Local<v8::Value> v) {
            o->Set(ctx, v8::String::NewFromUtf8(iso, key).ToLocalChecked(), v).Check();
          };
          set("status", v8::Integer::New(iso, r.status));
          set("statusText", toV8(iso, r.statusText));
          set("url", toV8(iso, r.url));
          v8::Local<v8::Array> headers = v8::Array::New(iso, static_cast<int>(r.headers.size()));
          uint32_t i = 0;
          for (const auto& [name, value] : r.headers) {
            v8::Local<v8::Value> pair[] = {toV8(iso, name), toV8(iso, value)};
            headers->Set(ctx, i++, v8::Array::New(iso, pair, 2)).Check();
          }
          set("headers", headers);
          v8::Local<v8::String> text;
          if (!v8::String::NewFromUtf8(iso, r.body.data(), v8::NewStringType::kNormal,
                                       static_cast<int>(r.body.size()))
                   .ToLocal(&text))
            text = v8::String::Empty(iso);
          set("text", text);
          v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(iso, r.body.size());
          if (!r.body.empty()) std::memcpy(buffer->GetBackingStore()->Data(), r.body.data(), r.body.size());
          set("buffer", buffer);
          arg = o;
        }
        v8::Local<v8::Value> argv[] = {arg};
        return callback.Get(iso)->Call(ctx, v8::Undefined(iso), 1, argv);
      },
      nullptr);
}

void InProcessHost::Impl::startPage(const std::shared_ptr<PageRun>& run, const LoadedResource& document) {
  auto state = run->context.lock();
  if (!state || !state->valid || run->frame->context != state) return finishPage(run, 0);
  run->status = document.status;
  if (document.status <= 0) return finishPage(run, 0);
  const std::string& type = document.mimeType;
  if ((type.empty() || type == "text/html" || type == "application/xhtml+xml") &&
      parseHtmlPage(document.body, run->page)) {
    runTop(
        state,
        [&](v8::Local<v8::Context> ctx) -> v8::MaybeLocal<v8::Value> {
          v8::Isolate* iso = isolate();
          v8::Local<v8::Value> doc;
          if (!ctx->Global()->Get(ctx, v8::String::NewFromUtf8Literal(iso, "document")).ToLocal(&doc) ||
              !doc->IsObject())
            return {};
          doc.As<v8::Object>()
              ->Set(ctx, v8::String::NewFromUtf8Literal(iso, "title"), toV8(iso, run->page.title))
              .Check();
          return v8::Undefined(iso);
        },
        nullptr);
  }
  continuePage(run);
}

void InProcessHost::Impl::continuePage(const std::shared_ptr<PageRun>& run) {
  while (run->next < run->page.scripts.size()) {
    auto state = run->context.lock();
    if (!state || !state->valid || run->frame->context != state) return finishPage(run, 0);
    const HtmlScript& script = run->page.scripts[run->next++];
    if (script.src.empty()) {
      runFrameScript(*run->frame, script.code, run->url, script.line, nullptr);
      continue;
    }
    std::string src = resolveUrl(run->url, script.src);
    loadResource(src, "GET", LoadPurpose::kSubresource,
                 [alive = std::weak_ptr<Impl*>(self), run, src](const LoadedResource& r) {
                   postToRenderer(alive, [run, src, r](Impl& h) {
                     auto state = run->context.lock();
                     if (!state || !state->valid || run->frame->context != state) return h.finishPage(run, 0);
                     if (r.status >= 200 && r.status < 300)
                       h.runFrameScript(*run->frame, r.body, src, 1, nullptr);
                     h.continuePage(run);
                   });
                 });
    return;
  }
  callRuntime(*run->frame, "windowEvent", CefV8Value::CreateString("load"));
  finishPage(run, run->status);
}

void InProcessHost::Impl::finishPage(const std::shared_ptr<PageRun>& run, int status) {
  auto done = std::move(run->done);
  run->done = nullptr;
  if (done) done(status);
}

// ---------------------------------------------------------------------------------------------
// InProcessHost

InProcessHost::InProcessHost(CefRefPtr<CefApp> app, CefRefPtr<CefClient> client)
    : impl_(std::make_unique<Impl>()) {
  ensureV8();
  Impl& m = *impl_;
  m.app = app;
  m.client = client;
  m.allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = m.allocator.get();
  v8::Isolate* iso = v8::Isolate::New(params);
  m.locker = std::make_unique<v8::Locker>(iso);
  iso->Enter();
  iso->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  iso->SetCaptureStackTraceForUncaughtExceptions(true, 10);
  m.core.isolate = iso;
  {
    v8::HandleScope scope(iso);
    m.core.functionKey.Reset(iso, v8::Private::New(iso, v8::String::NewFromUtf8Literal(iso, "cef.function")));
    m.core.securityToken.Reset(iso, v8::String::NewFromUtf8Literal(iso, "tovra.renderer"));
  }
  m.previousCore = RendererCore::current();
  RendererCore::setCurrent(&m.core);
  m.previousHost = currentHost;
  currentHost = this;
  for (CefThreadId id : {TID_UI, TID_RENDERER}) {
    TaskRunner& r = taskRunner(id);
    r.bindToCurrentThread();
    r.reopen();
  }
  taskRunner(TID_RENDERER).setAfterTask([iso] { iso->PerformMicrotaskCheckpoint(); });
  m.handler = app ? app->GetRenderProcessHandler() : nullptr;
  if (m.handler) m.handler->OnWebKitInitialized();
}

InProcessHost::~InProcessHost() {
  Impl& m = *impl_;
  for (CefThreadId id : {TID_UI, TID_RENDERER}) {
    taskRunner(id).close();
    taskRunner(id).setAfterTask(nullptr);
  }
  while (!m.browsers.empty()) m.dropBrowser(m.browsers.back());
  m.handler = nullptr;
  m.app = nullptr;
  m.client = nullptr;
  for (auto& f : m.allFrames) {
    f->host = nullptr;
    f->valid = false;
    f->views[0] = f->views[1] = nullptr;
    f->browser = nullptr;
  }
  for (auto& b : m.allBrowsers) {
    b->host = nullptr;
    b->browserHost = nullptr;
    b->client = nullptr;
    b->views[0] = b->views[1] = nullptr;
    b->frames.clear();
  }
  m.pendingFetches.clear();
  m.self.reset();
  m.core.functions.clear();
  m.core.functionKey.Reset();
  m.core.securityToken.Reset();
  RendererCore::setCurrent(m.previousCore);
  currentHost = m.previousHost;
  v8::Isolate* iso = m.core.isolate;
  iso->Exit();
  m.locker.reset();
  iso->Dispose();
}

CefRefPtr<CefBrowser> InProcessHost::createBrowser(const CefString& url,
                                                   CefRefPtr<CefDictionaryValue> extraInfo) {
  return impl_->addBrowser(url, false, nullptr, extraInfo)->views[0];
}

CefRefPtr<CefBrowser> InProcessHost::createPopup(CefRefPtr<CefBrowser> opener, const CefString& url,
                                                 CefRefPtr<CefDictionaryValue> extraInfo) {
  return impl_->addBrowser(url, true, impl_->nodeOf(opener), extraInfo)->views[0];
}

CefRefPtr<CefFrame> InProcessHost::createSubFrame(CefRefPtr<CefFrame> parent, const CefString& name,
                                                  const CefString& url) {
  auto p = impl_->nodeOf(parent);
  if (!p || !p->valid) return nullptr;
  return impl_->addFrame(p->browser, p, name, url)->views[0];
}

void InProcessHost::navigate(CefRefPtr<CefFrame> frame, const CefString& url) {
  auto f = impl_->nodeOf(frame);
  if (!f || !f->valid) return;
  impl_->navigateFrame(f, url);
}

void InProcessHost::Impl::navigateFrame(const std::shared_ptr<FrameNode>& f, const CefString& url) {
  for (auto& c : childrenOf(*f)) dropFrame(c);
  releaseContext(*f);
  f->url = url;
  createContext(f);
}

void InProcessHost::loadUrl(CefRefPtr<CefFrame> frame, const CefString& url, std::function<void(int)> done) {
  auto f = impl_->nodeOf(frame);
  if (!f || !f->valid) {
    if (done) done(0);
    return;
  }
  navigate(frame, url);
  auto run = std::make_shared<PageRun>();
  run->frame = f;
  run->context = f->context;
  run->url = url.ToString();
  run->done = std::move(done);
  loadResource(run->url, "GET", LoadPurpose::kDocument,
               [alive = std::weak_ptr<Impl*>(impl_->self), run](const LoadedResource& r) {
                 Impl::postToRenderer(alive, [run, r](Impl& h) { h.startPage(run, r); });
               });
}

void InProcessHost::removeFrame(CefRefPtr<CefFrame> frame) {
  auto f = impl_->nodeOf(frame);
  if (!f || !f->valid || f->main) return;
  impl_->dropFrame(f);
}

InProcessHost* InProcessHost::current() {
  return currentHost;
}

void InProcessHost::setBrowserHost(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowserHost> host,
                                   CefRefPtr<CefClient> client) {
  if (auto b = impl_->nodeOf(browser)) {
    b->browserHost = host;
    b->client = client;
  }
}

void InProcessHost::closeBrowser(CefRefPtr<CefBrowser> browser) {
  if (auto b = impl_->nodeOf(browser)) impl_->dropBrowser(b);
}

CefRefPtr<CefBrowser> InProcessHost::rendererBrowser(CefRefPtr<CefBrowser> browser) {
  auto b = impl_->nodeOf(browser);
  return b ? b->views[1] : nullptr;
}

CefRefPtr<CefFrame> InProcessHost::rendererFrame(CefRefPtr<CefFrame> frame) {
  auto f = impl_->nodeOf(frame);
  return f ? f->views[1] : nullptr;
}

bool InProcessHost::runScript(CefRefPtr<CefFrame> frame, const CefString& code, const CefString& scriptUrl,
                              int startLine, CefRefPtr<CefV8Value>* result) {
  auto f = impl_->nodeOf(frame);
  if (!f || !f->valid) return false;
  return impl_->runFrameScript(*f, code, scriptUrl, startLine, result);
}

bool InProcessHost::loadCommonJs(CefRefPtr<CefFrame> frame, const std::string& source,
                                 const std::string& globalName, const CefString& scriptUrl) {
  bool identifier = !globalName.empty() && !std::isdigit(static_cast<unsigned char>(globalName[0]));
  for (char c : globalName)
    identifier = identifier && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (!identifier) return false;
  std::string code = "(function () { const module = {exports: {}}; (function (module, exports) {\n" + source +
                     "\n})(module, module.exports); globalThis." + globalName + " = module.exports; })();";
  return runScript(frame, code, scriptUrl, 0);
}

void InProcessHost::setHidden(CefRefPtr<CefBrowser> browser, bool hidden) {
  auto b = impl_->nodeOf(browser);
  if (!b) return;
  for (auto& f : std::vector<std::shared_ptr<FrameNode>>(b->frames))
    impl_->callRuntime(*f, "setHidden", CefV8Value::CreateBool(hidden));
}

void InProcessHost::windowEvent(CefRefPtr<CefFrame> frame, const CefString& type) {
  if (auto f = impl_->nodeOf(frame)) impl_->callRuntime(*f, "windowEvent", CefV8Value::CreateString(type));
}

int InProcessHost::pump() {
  int total = 0;
  for (;;) {
    int n = taskRunner(TID_UI).runUntilIdle() + taskRunner(TID_RENDERER).runUntilIdle();
    if (n == 0) return total;
    total += n;
  }
}

int InProcessHost::advance(int64_t ms) {
  TaskRunner& ui = taskRunner(TID_UI);
  TaskRunner& renderer = taskRunner(TID_RENDERER);
  int total = pump();
  int64_t left = std::max<int64_t>(ms, 0);
  for (;;) {
    // After pump() nothing is due now, so each step moves the clocks forward.
    int64_t next = -1;
    for (TaskRunner* r : {&ui, &renderer}) {
      int64_t d = r->nextDelayMs();
      if (d >= 0 && (next < 0 || d < next)) next = d;
    }
    bool last = next < 0 || next > left;
    int64_t step = last ? left : next;
    total += ui.advance(step) + renderer.advance(step);
    total += pump();
    left -= step;
    if (last) return total;
  }
}

const std::vector<BrowserMessage>& InProcessHost::messagesToBrowser() const {
  return impl_->toBrowser;
}
void InProcessHost::clearMessages() {
  impl_->toBrowser.clear();
}
const std::vector<ConsoleMessage>& InProcessHost::consoleMessages() const {
  return impl_->console;
}

}  // namespace cef
