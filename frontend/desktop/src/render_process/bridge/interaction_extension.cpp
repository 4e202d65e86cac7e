#include "frontend/desktop/src/render_process/bridge/interaction_extension.h"

#include <cstdio>

#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_api.h"
#include "frontend/desktop/src/render_process/perf_marks.h"
#include "interaction/src/platform_cef_event_handler.h"

namespace tovra {

namespace {

bool boolAt(const CefV8ValueList& arguments, size_t i) {
  return i < arguments.size() && arguments[i]->IsBool() && arguments[i]->GetBoolValue();
}

float floatAt(const CefV8ValueList& arguments, size_t i) {
  return i < arguments.size() && arguments[i]->IsDouble() ? static_cast<float>(arguments[i]->GetDoubleValue())
                                                          : 0.f;
}

int32_t intAt(const CefV8ValueList& arguments, size_t i) {
  return i < arguments.size() && arguments[i]->IsInt() ? arguments[i]->GetIntValue() : 0;
}

std::string stringAt(const CefV8ValueList& arguments, size_t i) {
  return i < arguments.size() && arguments[i]->IsString() ? arguments[i]->GetStringValue().ToString()
                                                          : std::string();
}

// A property of a gesture object: numbers, integers and flags; missing ones read as 0 or false.
float floatProperty(const CefRefPtr<CefV8Value>& object, const char* key) {
  CefRefPtr<CefV8Value> v = object->GetValue(key);
  return v && v->IsDouble() ? static_cast<float>(v->GetDoubleValue()) : 0.f;
}
uint8_t byteProperty(const CefRefPtr<CefV8Value>& object, const char* key) {
  CefRefPtr<CefV8Value> v = object->GetValue(key);
  return v && v->IsInt() ? static_cast<uint8_t>(v->GetIntValue()) : 0;
}
bool boolProperty(const CefRefPtr<CefV8Value>& object, const char* key) {
  CefRefPtr<CefV8Value> v = object->GetValue(key);
  return v && v->IsBool() && v->GetBoolValue();
}

interaction::GestureEventData gestureFrom(const CefRefPtr<CefV8Value>& object, bool withDelta) {
  interaction::GestureEventData data;
  if (withDelta) {
    data.deltaX = floatProperty(object, "deltaX");
    data.deltaY = floatProperty(object, "deltaY");
  }
  data.clientX = floatProperty(object, "clientX");
  data.clientY = floatProperty(object, "clientY");
  data.timeStamp = floatProperty(object, "timeStamp");
  data.scale = floatProperty(object, "scale");
  data.deviceKind = byteProperty(object, "deviceKind");
  data.state = byteProperty(object, "state");
  data.alt = boolProperty(object, "altKey");
  data.ctrl = boolProperty(object, "ctrlKey");
  data.meta = boolProperty(object, "metaKey");
  data.shift = boolProperty(object, "shiftKey");
  return data;
}

const char kBlurScript[] = R"JS(
window.addEventListener('blur', function () {
  if (window.cefExtension && window.cefExtension.cefBlurEvent) window.cefExtension.cefBlurEvent();
});
)JS";

const char kMouseScript[] = R"JS(
(function () {
  if (window.__velquinMouseBound) return;
  window.__velquinMouseBound = true;
  var canvasDrag = false;
  function isCanvas(target) { return target && target.id === 'velquin_canvas'; }
  function inCanvas(target) {
    var canvas = document.getElementById('velquin_canvas');
    return !!canvas && !!target && (target === canvas || canvas.contains(target));
  }
  function send(kind, e, x, y) {
    if (!window.cefExtension || !window.cefExtension.cefMouseEvent) return;
    window.cefExtension.cefMouseEvent(kind, x, y, e.movementX, e.movementY, e.timeStamp, e.buttons,
                                      e.altKey, e.ctrlKey, e.metaKey, e.shiftKey);
  }
  document.addEventListener('mousedown', function (e) {
    if (!isCanvas(e.target)) return;
    canvasDrag = true;
    send(1, e, e.clientX, e.clientY);
  });
  function moveOrUp(kind) {
    return function (e) {
      var x = e.clientX, y = e.clientY;
      if (!canvasDrag && !inCanvas(e.target)) { x = -1; y = -1; }
      if (kind === 3) canvasDrag = false;
      send(kind, e, x, y);
    };
  }
  document.addEventListener('mousemove', moveOrUp(2));
  document.addEventListener('mouseup', moveOrUp(3));
  window.addEventListener('blur', function () { canvasDrag = false; });
})();
)JS";

const char kTouchScript[] = R"JS(
(function () {
  if (window.__velquinTouchBound) return;
  window.__velquinTouchBound = true;
  var started = false;
  var kinds = {touchstart: 4, touchmove: 5, touchend: 6, touchcancel: 7};
  Object.keys(kinds).forEach(function (type) {
    document.addEventListener(type, function (e) {
      if (type === 'touchstart') {
        started = !!e.target && e.target.id === 'velquin_canvas';
        if (!started) return;
      } else if (!started) {
        return;
      }
      if (type === 'touchend' || type === 'touchcancel') started = false;
      if (!window.cefExtension || !window.cefExtension.cefTouchEvent) return;
      var touches = e.changedTouches || [];
      var args = [kinds[type], e.timeStamp, touches.length];
      for (var i = 0; i < touches.length; i++) {
        var t = touches[i];
        args.push(t.clientX, t.clientY, t.identifier, e.altKey, e.ctrlKey, e.metaKey, e.shiftKey);
      }
      window.cefExtension.cefTouchEvent.apply(window.cefExtension, args);
    });
  });
})();
)JS";

const char kVisibilityScript[] = R"JS(
(function () {
  function report() {
    if (window.cefExtension && window.cefExtension.cefVisibilityChangeEvent)
      window.cefExtension.cefVisibilityChangeEvent(document.hidden);
  }
  document.addEventListener('visibilitychange', report);
  report();
})();
)JS";

class BlurEventExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "cefBlurEvent"; }
  bool handle(const std::string& name, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&) override {
    if (name != functionName()) return false;
    ExtendC_HandleBlurEvent();
    return true;
  }

 protected:
  const char* script() const override { return kBlurScript; }
};

class KeyboardEventExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "cefKeyboardEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.size() < 8 || !arguments[0]->IsInt()) return false;
    interaction::KeyboardEventData data;
    data.key = stringAt(arguments, 1);
    data.code = stringAt(arguments, 2);
    data.shift = boolAt(arguments, 3);
    data.ctrl = boolAt(arguments, 4);
    data.alt = boolAt(arguments, 5);
    data.meta = boolAt(arguments, 6);
    data.timeStamp = floatAt(arguments, 7);
    char attrs[96];
    std::snprintf(attrs, sizeof attrs, "{\"kind\":\"key\",\"type\":%d}", arguments[0]->GetIntValue());
    PerfTrace::instance().record("input_recv", attrs);
    ExtendC_HandleKeyboardEvent(arguments[0]->GetIntValue(), data);
    return true;
  }
};

class MouseEventExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "cefMouseEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.size() < 11 || !arguments[0]->IsInt()) return false;
    interaction::MouseEventData data;
    data.x = floatAt(arguments, 1);
    data.y = floatAt(arguments, 2);
    data.movementX = floatAt(arguments, 3);
    data.movementY = floatAt(arguments, 4);
    data.timeStamp = floatAt(arguments, 5);
    data.buttons = static_cast<int64_t>(intAt(arguments, 6));
    data.alt = boolAt(arguments, 7);
    data.ctrl = boolAt(arguments, 8);
    data.meta = boolAt(arguments, 9);
    data.shift = boolAt(arguments, 10);
    perf_marks::countMouseInput();
    ExtendC_HandleMouseEvent(arguments[0]->GetIntValue(), data);
    return true;
  }

 protected:
  const char* script() const override { return kMouseScript; }
};

class ScaleGestureExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "handleScaleGestureEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.size() != 1 || !arguments[0]->IsObject()) return false;
    ExtendC_HandleScaleGestureEvent(gestureFrom(arguments[0], false));
    return true;
  }
};

class ScrollGestureExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "handleScrollGestureEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.size() != 1 || !arguments[0]->IsObject()) return false;
    ExtendC_HandleScrollGestureEvent(gestureFrom(arguments[0], true));
    return true;
  }
};

class TouchEventExtension : public InteractionExtension {
 public:
  static constexpr uint32_t kMaxTouches = 64;
  static constexpr size_t kValuesPerTouch = 7;

  const char* functionName() const override { return "cefTouchEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.size() < 3 || !arguments[0]->IsInt() || !arguments[2]->IsUInt()) return false;
    const uint32_t count = arguments[2]->GetUIntValue();
    if (count > kMaxTouches) return false;
    interaction::TouchEventData data;
    data.timeStamp = floatAt(arguments, 1);
    for (uint32_t j = 0; j < count; ++j) {
      const size_t base = 3 + kValuesPerTouch * j;
      // A touch is read only when all seven of its values are there.
      if (base + kValuesPerTouch > arguments.size()) break;
      interaction::TouchPointData point;
      point.x = floatAt(arguments, base);
      point.y = floatAt(arguments, base + 1);
      point.identifier = intAt(arguments, base + 2);
      point.alt = boolAt(arguments, base + 3);
      point.ctrl = boolAt(arguments, base + 4);
      point.meta = boolAt(arguments, base + 5);
      point.shift = boolAt(arguments, base + 6);
      data.points.push_back(point);
    }
    data.count = static_cast<uint32_t>(data.points.size());
    (void)ExtendC_HandleTouchEvent(arguments[0]->GetIntValue(), data);
    return true;
  }

 protected:
  const char* script() const override { return kTouchScript; }
};

class VisibilityChangeExtension : public InteractionExtension {
 public:
  const char* functionName() const override { return "cefVisibilityChangeEvent"; }
  bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
              CefString&) override {
    if (name != functionName()) return false;
    if (arguments.empty()) return false;
    ExtendC_HandleVisibilityChangeEvent(boolAt(arguments, 0));
    return true;
  }

 protected:
  const char* script() const override { return kVisibilityScript; }
};

}  // namespace

void InteractionExtension::bind(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Handler> handler) {
  if (context) addExtensionFunction(context->GetGlobal(), functionName(), handler);
}

void InteractionExtension::inject(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) {
  const char* code = script();
  if (frame && code[0] != '\0') frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

const std::vector<std::shared_ptr<InteractionExtension>>& interactionExtensions() {
  static const std::vector<std::shared_ptr<InteractionExtension>> extensions = {
      std::make_shared<BlurEventExtension>(),        std::make_shared<KeyboardEventExtension>(),
      std::make_shared<MouseEventExtension>(),       std::make_shared<ScaleGestureExtension>(),
      std::make_shared<ScrollGestureExtension>(),    std::make_shared<TouchEventExtension>(),
      std::make_shared<VisibilityChangeExtension>(),
  };
  return extensions;
}

void bindInteractionExtensions(CefRefPtr<CefV8Context> context) {
  CefRefPtr<V8HandlerInteraction> handler = new V8HandlerInteraction();
  for (const auto& extension : interactionExtensions()) extension->bind(context, handler);
}

void injectInteractionScripts(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  for (const auto& extension : interactionExtensions()) extension->inject(browser, frame);
}

bool V8HandlerInteraction::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                   CefString& exception) {
  return runWithEditorAccess(name, object, arguments, retval, exception,
                             [](const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                CefRefPtr<CefV8Value>& retval, CefString& exception) {
                               const std::string function = name.ToString();
                               for (const auto& extension : interactionExtensions()) {
                                 if (extension->handle(function, arguments, retval, exception)) return true;
                               }
                               return false;
                             });
}

}  // namespace tovra
