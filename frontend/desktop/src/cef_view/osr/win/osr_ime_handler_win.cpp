#include "cef_view/osr/win/osr_ime_handler_win.h"

#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

constexpr LANGID kLanguageChinese = 0x04;
constexpr LANGID kLanguageJapanese = 0x11;
constexpr LANGID kLanguageKorean = 0x12;
constexpr LANGID kDefaultLanguage = 0x0409;
constexpr uint32_t kUnderlineColor = 0xFF000000;

LANGID primaryLanguage(LANGID language) {
  return language & 0x3FF;
}

// The string of one kind (GCS_RESULTSTR or GCS_COMPSTR) when the message announces it.
bool readString(HIMC context, LPARAM flags, DWORD kind, CefString& result) {
  if (!(static_cast<DWORD>(flags) & kind)) return false;
  LONG size = ImmGetCompositionStringW(context, kind, nullptr, 0);
  if (size <= 0) return false;
  std::u16string buffer(static_cast<size_t>(size) + 2, u'\0');
  ImmGetCompositionStringW(context, kind, buffer.data(), static_cast<DWORD>(size) + 2);
  buffer.resize(buffer.find(u'\0'));
  if (buffer.empty()) {
    result.clear();
  } else {
    result = CefString(std::move(buffer));
  }
  return true;
}

CefCompositionUnderline underline(uint32_t from, uint32_t to, bool thick) {
  CefCompositionUnderline line;
  line.range = {from, to};
  line.color = kUnderlineColor;
  line.background_color = 0;
  line.thick = thick ? 1 : 0;
  line.style = CEF_CUS_SOLID;
  return line;
}

bool isTarget(uint8_t attribute) {
  return (attribute & ~ATTR_CONVERTED) == ATTR_TARGET_CONVERTED;
}

COMPOSITIONFORM compositionAt(int x, int y) {
  COMPOSITIONFORM form;
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = {x, y};
  return form;
}

CANDIDATEFORM candidateAt(int x, int y) {
  CANDIDATEFORM form;
  form.dwIndex = 0;
  form.dwStyle = CFS_CANDIDATEPOS;
  form.ptCurrentPos = {x, y};
  return form;
}

CANDIDATEFORM candidateExcluding(POINT position, const RECT& excluded) {
  CANDIDATEFORM form;
  form.dwIndex = 0;
  form.dwStyle = CFS_EXCLUDE;
  form.ptCurrentPos = position;
  form.rcArea = excluded;
  return form;
}

}  // namespace

OsrImeHandlerWin::OsrImeHandlerWin(HWND window) : window_(window) {}

OsrImeHandlerWin::~OsrImeHandlerWin() {
  destroyImeWindow();
}

void OsrImeHandlerWin::enableIme() {
  ImmAssociateContextEx(window_, nullptr, IACE_DEFAULT);
}

void OsrImeHandlerWin::disableIme() {
  if (composing_) {
    if (HIMC context = ImmGetContext(window_)) {
      ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
      ImmReleaseContext(window_, context);
    }
    resetComposition();
  }
  ImmAssociateContextEx(window_, nullptr, 0);
}

void OsrImeHandlerWin::cancelComposition() {
  if (!composing_) return;
  if (HIMC context = ImmGetContext(window_)) {
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(window_, context);
  }
  resetComposition();
}

void OsrImeHandlerWin::setInputLanguage() {
  char16_t name[KL_NAMELENGTH] = {};
  if (!GetKeyboardLayoutNameW(name)) {
    inputLanguage_ = kDefaultLanguage;
    return;
  }
  // The last four digits of the layout identifier are its language.
  unsigned value = 0;
  for (int i = 4; i < KL_NAMELENGTH - 1 && name[i]; ++i) {
    char16_t c = name[i];
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  inputLanguage_ = static_cast<LANGID>(value);
}

void OsrImeHandlerWin::createImeWindow() {
  const LANGID language = primaryLanguage(inputLanguage_);
  if ((language == kLanguageJapanese || language == kLanguageChinese) && !systemCaret_) {
    if (CreateCaret(window_, nullptr, 1, 1)) systemCaret_ = true;
  }
}

void OsrImeHandlerWin::destroyImeWindow() {
  if (systemCaret_) {
    DestroyCaret();
    systemCaret_ = false;
  }
}

void OsrImeHandlerWin::moveImeWindow() {
  if (GetFocus() != window_) return;

  int64_t location = cursorIndex_;
  if (location == -1) location = compositionRange_.from;
  if (location >= static_cast<int64_t>(compositionRange_.from)) location -= compositionRange_.from;

  int x = 0, y = 0, w = 0, h = 0;
  if (location >= 0 && location < static_cast<int64_t>(compositionBounds_.size())) {
    const CefRect& bound = compositionBounds_[static_cast<size_t>(location)];
    x = bound.x;
    y = bound.y;
    w = bound.width;
    h = bound.height;
  } else {
    if (caretRect_.x < 0 || caretRect_.y < 0) return;
    x = caretRect_.x;
    y = caretRect_.y + caretRect_.height;
    w = caretRect_.width;
    h = 0;
  }

  HIMC context = ImmGetContext(window_);
  if (!context) return;
  const LANGID language = primaryLanguage(inputLanguage_);
  COMPOSITIONFORM composition = compositionAt(x, y);
  ImmSetCompositionWindow(context, &composition);
  if (language == kLanguageChinese) {
    CANDIDATEFORM candidate = candidateAt(x, y);
    ImmSetCandidateWindow(context, &candidate);
  }
  if (systemCaret_) {
    if (language == kLanguageJapanese) {
      SetCaretPos(x, y + h);
    } else {
      SetCaretPos(x, y);
    }
  }
  const int y2 = language == kLanguageKorean ? y + 1 : y;
  CANDIDATEFORM exclude = candidateExcluding({x, y2}, {x, y2, x + w, y2 + h});
  ImmSetCandidateWindow(context, &exclude);
  ImmReleaseContext(window_, context);
}

void OsrImeHandlerWin::resetComposition() {
  composing_ = false;
  cursorIndex_ = -1;
}

bool OsrImeHandlerWin::getResult(LPARAM flags, CefString& result) {
  HIMC context = ImmGetContext(window_);
  if (!context) return false;
  const bool read = readString(context, flags, GCS_RESULTSTR, result);
  ImmReleaseContext(window_, context);
  return read;
}

bool OsrImeHandlerWin::getComposition(LPARAM flags, CefString& composition,
                                      std::vector<CefCompositionUnderline>& underlines,
                                      int& compositionStart) {
  HIMC context = ImmGetContext(window_);
  if (!context) return false;
  bool read = readString(context, flags, GCS_COMPSTR, composition);
  if (read) {
    computeUnderlines(context, flags, composition.length(), underlines, compositionStart);
    composing_ = true;
  }
  ImmReleaseContext(window_, context);
  return read;
}

void OsrImeHandlerWin::computeUnderlines(HIMC context, LPARAM flags, size_t length,
                                         std::vector<CefCompositionUnderline>& underlines,
                                         int& compositionStart) const {
  const DWORD bits = static_cast<DWORD>(flags);
  underlines.clear();
  uint32_t targetStart = static_cast<uint32_t>(length);
  uint32_t targetEnd = static_cast<uint32_t>(length);

  if (bits & GCS_COMPATTR) {
    LONG count = ImmGetCompositionStringW(context, GCS_COMPATTR, nullptr, 0);
    if (count > 0) {
      std::vector<uint8_t> attributes(static_cast<size_t>(count));
      ImmGetCompositionStringW(context, GCS_COMPATTR, attributes.data(), static_cast<DWORD>(count));
      uint32_t n = static_cast<uint32_t>(count);
      targetStart = n;
      for (uint32_t i = 0; i < n; ++i) {
        if (isTarget(attributes[i])) {
          targetStart = i;
          break;
        }
      }
      targetEnd = n;
      for (uint32_t i = targetStart; i < n; ++i) {
        if (!isTarget(attributes[i])) {
          targetEnd = i;
          break;
        }
      }
    }
  }

  compositionStart = 0;
  if ((bits & GCS_CURSORPOS) && !(bits & CS_NOMOVECARET)) {
    compositionStart = ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0);
  }

  if (bits & GCS_COMPCLAUSE) {
    LONG bytes = ImmGetCompositionStringW(context, GCS_COMPCLAUSE, nullptr, 0);
    size_t count = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(uint32_t) : 0;
    if (count >= 2) {
      std::vector<uint32_t> clauses(count);
      ImmGetCompositionStringW(context, GCS_COMPCLAUSE, clauses.data(),
                               static_cast<DWORD>(count * sizeof(uint32_t)));
      for (size_t i = 0; i + 1 < count; ++i) {
        const bool thick = clauses[i] >= targetStart && clauses[i + 1] <= targetEnd;
        underlines.push_back(underline(clauses[i], clauses[i + 1], thick));
      }
    }
  }

  if (underlines.empty()) {
    if (targetStart > 0) underlines.push_back(underline(0, targetStart, false));
    if (targetStart < targetEnd) underlines.push_back(underline(targetStart, targetEnd, true));
    if (targetEnd < length) underlines.push_back(underline(targetEnd, static_cast<uint32_t>(length), false));
  }
}

void OsrImeHandlerWin::updateCaretPosition(int index) {
  cursorIndex_ = index;
  moveImeWindow();
}

void OsrImeHandlerWin::setCaretRect(const CefRect& caret) {
  caretRect_ = caret;
  compositionBounds_.clear();
  compositionRange_ = CefRange{};
  cursorIndex_ = -1;

  const int x = caret.x;
  const int bottom = caret.y + caret.height;
  if (HIMC context = ImmGetContext(window_)) {
    COMPOSITIONFORM composition = compositionAt(x, bottom);
    ImmSetCompositionWindow(context, &composition);
    CANDIDATEFORM candidate = candidateAt(x, bottom);
    ImmSetCandidateWindow(context, &candidate);
    CANDIDATEFORM exclude = candidateExcluding({x, bottom}, {x, caret.y, x + caret.width, bottom});
    ImmSetCandidateWindow(context, &exclude);
    ImmReleaseContext(window_, context);
  }
  if (systemCaret_) SetCaretPos(x, bottom);
}

void OsrImeHandlerWin::changeCompositionRange(const CefRange& range, const std::vector<CefRect>& bounds) {
  compositionRange_ = range;
  compositionBounds_ = bounds;
  moveImeWindow();
}

}  // namespace cefview
