#pragma once
// Drives the input method for one off-screen view window: places the composition and candidate
// windows next to the page's text caret, reads the composition and result strings with their
// underlines, and switches the input method on only while an editable element has the focus.

#include <cstdint>
#include <vector>

#include "platform/cef/src/cef_client_handlers.h"
#include "platform/cef/src/cef_string.h"
#include "platform/cef/src/cef_types.h"
#include "platform/win/src/imm.h"

namespace cefview {

using LANGID = uint16_t;

class OsrImeHandlerWin {
 public:
  explicit OsrImeHandlerWin(HWND window);
  virtual ~OsrImeHandlerWin();
  OsrImeHandlerWin(const OsrImeHandlerWin&) = delete;
  OsrImeHandlerWin& operator=(const OsrImeHandlerWin&) = delete;

  // The window uses the default input context (input method on).
  virtual void enableIme();
  // Completes a composition in progress, then leaves the window without an input context.
  virtual void disableIme();
  // Cancels a composition in progress; nothing otherwise.
  virtual void cancelComposition();

  // The language of the active keyboard layout (0x0409 when it cannot be read).
  void setInputLanguage();
  // A 1 by 1 system caret for Japanese and Chinese layouts, which place their windows by it.
  void createImeWindow();
  void destroyImeWindow();
  void moveImeWindow();
  void resetComposition();
  // `flags` is the lParam of WM_IME_COMPOSITION.
  bool getResult(LPARAM flags, CefString& result);
  bool getComposition(LPARAM flags, CefString& composition, std::vector<CefCompositionUnderline>& underlines,
                      int& compositionStart);
  void updateCaretPosition(int index);
  // The caret of a newly focused editable element, in device pixels.
  void setCaretRect(const CefRect& caret);
  // The composition's range and character bounds as CEF reports them, in device pixels.
  void changeCompositionRange(const CefRange& range, const std::vector<CefRect>& bounds);

 private:
  void computeUnderlines(HIMC context, LPARAM flags, size_t length,
                         std::vector<CefCompositionUnderline>& underlines, int& compositionStart) const;

  bool composing_ = false;
  std::vector<CefRect> compositionBounds_;
  LANGID inputLanguage_ = 0x0400;
  bool systemCaret_ = false;
  CefRect caretRect_{-1, -1, 0, 0};
  int32_t cursorIndex_ = -1;
  CefRange compositionRange_;
  HWND window_;
};

}  // namespace cefview
