#include "platform/win/src/imm.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/src/window_system.h"

struct InputContextRecord {
  HWND window = nullptr;
  platform::ImeComposition composition;
};

namespace {

struct Ime {
  std::mutex mutex;
  std::map<HWND, std::unique_ptr<InputContextRecord>> contexts;
  std::map<HWND, bool> dissociated;
  std::vector<std::string> calls;
  int outstanding = 0;
  std::optional<std::string> layoutName = std::string("00000409");
  bool caretFailing = false;
  HWND caretOwner = nullptr;
  POINT caretPos;
};

Ime& ime() {
  static Ime* state = new Ime;
  return *state;
}

using Lock = std::lock_guard<std::mutex>;

std::string point(POINT p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string area(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

InputContextRecord* contextOf(HWND window) {
  auto& slot = ime().contexts[window];
  if (!slot) {
    slot = std::make_unique<InputContextRecord>();
    slot->window = window;
  }
  return slot.get();
}

bool knownContext(HIMC context) {
  for (auto& [window, record] : ime().contexts) {
    if (record.get() == context) return true;
  }
  return false;
}

LONG copyOut(const void* data, size_t bytes, void* buffer, DWORD bufferBytes) {
  if (!buffer || bufferBytes == 0) return static_cast<LONG>(bytes);
  size_t n = std::min<size_t>(bytes, bufferBytes);
  if (n) std::memcpy(buffer, data, n);
  return static_cast<LONG>(n);
}

}  // namespace

BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags) {
  if (!IsWindow(window)) return FALSE;
  Lock lock(ime().mutex);
  if (context) {
    ime().calls.push_back("associate context");
    ime().dissociated[window] = false;
  } else if (flags & IACE_DEFAULT) {
    ime().calls.push_back("associate default");
    ime().dissociated[window] = false;
  } else {
    ime().calls.push_back("associate none");
    ime().dissociated[window] = true;
  }
  return TRUE;
}

HIMC ImmGetContext(HWND window) {
  if (!IsWindow(window)) return nullptr;
  Lock lock(ime().mutex);
  if (ime().dissociated[window]) return nullptr;
  ++ime().outstanding;
  return contextOf(window);
}

BOOL ImmReleaseContext(HWND, HIMC context) {
  Lock lock(ime().mutex);
  if (!context || !knownContext(context)) return FALSE;
  --ime().outstanding;
  return TRUE;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value) {
  Lock lock(ime().mutex);
  if (!knownContext(context)) return FALSE;
  std::string text =
      "notify " + std::to_string(action) + " " + std::to_string(index) + " " + std::to_string(value);
  if (action == NI_COMPOSITIONSTR && index == CPS_COMPLETE) text = "notify composition complete";
  if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL) text = "notify composition cancel";
  ime().calls.push_back(text);
  if (action == NI_COMPOSITIONSTR && (index == CPS_COMPLETE || index == CPS_CANCEL)) {
    platform::ImeComposition& c = context->composition;
    if (index == CPS_COMPLETE) c.result = c.composition;
    c.composition.clear();
    c.attributes.clear();
    c.clauses.clear();
  }
  return TRUE;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
  Lock lock(ime().mutex);
  if (!knownContext(context) || !form) return FALSE;
  std::string text = "composition-window ";
  text += form->dwStyle == CFS_POINT
              ? "point " + point(form->ptCurrentPos)
              : "style " + std::to_string(form->dwStyle) + " " + point(form->ptCurrentPos);
  ime().calls.push_back(text);
  return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form) {
  Lock lock(ime().mutex);
  if (!knownContext(context) || !form) return FALSE;
  std::string text = "candidate " + std::to_string(form->dwIndex) + " ";
  if (form->dwStyle == CFS_CANDIDATEPOS) {
    text += "pos " + point(form->ptCurrentPos);
  } else if (form->dwStyle == CFS_EXCLUDE) {
    text += "exclude " + point(form->ptCurrentPos) + " area " + area(form->rcArea);
  } else {
    text += "style " + std::to_string(form->dwStyle);
  }
  ime().calls.push_back(text);
  return TRUE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes) {
  Lock lock(ime().mutex);
  if (!knownContext(context)) return -1;
  const platform::ImeComposition& c = context->composition;
  switch (index) {
    case GCS_COMPSTR:
      return copyOut(c.composition.data(), c.composition.size() * sizeof(char16_t), buffer, bufferBytes);
    case GCS_RESULTSTR:
      return copyOut(c.result.data(), c.result.size() * sizeof(char16_t), buffer, bufferBytes);
    case GCS_COMPATTR:
      return copyOut(c.attributes.data(), c.attributes.size(), buffer, bufferBytes);
    case GCS_COMPCLAUSE:
      return copyOut(c.clauses.data(), c.clauses.size() * sizeof(uint32_t), buffer, bufferBytes);
    case GCS_CURSORPOS:
      return c.cursor;
    default:
      return -1;
  }
}

BOOL GetKeyboardLayoutNameW(char16_t* name) {
  Lock lock(ime().mutex);
  if (!name || !ime().layoutName) return FALSE;
  const std::string& text = *ime().layoutName;
  size_t n = std::min<size_t>(text.size(), KL_NAMELENGTH - 1);
  for (size_t i = 0; i < n; ++i) name[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  name[n] = 0;
  return TRUE;
}

BOOL CreateCaret(HWND window, HANDLE, int width, int height) {
  if (!IsWindow(window)) return FALSE;
  Lock lock(ime().mutex);
  if (ime().caretFailing) return FALSE;
  ime().caretOwner = window;
  ime().caretPos = {};
  ime().calls.push_back("caret create " + std::to_string(width) + "x" + std::to_string(height));
  return TRUE;
}

BOOL DestroyCaret() {
  Lock lock(ime().mutex);
  if (!ime().caretOwner) return FALSE;
  ime().caretOwner = nullptr;
  ime().calls.push_back("caret destroy");
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Lock lock(ime().mutex);
  if (!ime().caretOwner) return FALSE;
  ime().caretPos = {x, y};
  ime().calls.push_back("caret pos " + point({x, y}));
  return TRUE;
}

BOOL GetCaretPos(POINT* p) {
  Lock lock(ime().mutex);
  if (!p) return FALSE;
  *p = ime().caretPos;
  return TRUE;
}

namespace platform {

void InputMethodStandIn::reset() {
  Lock lock(ime().mutex);
  Ime& s = ime();
  s.contexts.clear();
  s.dissociated.clear();
  s.calls.clear();
  s.outstanding = 0;
  s.layoutName = std::string("00000409");
  s.caretFailing = false;
  s.caretOwner = nullptr;
  s.caretPos = {};
}

void InputMethodStandIn::setComposition(HWND window, const ImeComposition& composition) {
  Lock lock(ime().mutex);
  contextOf(window)->composition = composition;
}

void InputMethodStandIn::setKeyboardLayoutName(const std::optional<std::string>& name) {
  Lock lock(ime().mutex);
  ime().layoutName = name;
}

void InputMethodStandIn::setCaretCreationFailing(bool failing) {
  Lock lock(ime().mutex);
  ime().caretFailing = failing;
}

std::vector<std::string> InputMethodStandIn::calls() {
  Lock lock(ime().mutex);
  return ime().calls;
}

void InputMethodStandIn::clearCalls() {
  Lock lock(ime().mutex);
  ime().calls.clear();
}

int InputMethodStandIn::outstandingContexts() {
  Lock lock(ime().mutex);
  return ime().outstanding;
}

bool InputMethodStandIn::hasCaret(HWND window) {
  Lock lock(ime().mutex);
  return window && ime().caretOwner == window;
}

}  // namespace platform
