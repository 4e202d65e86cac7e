#pragma once

// Recording stand-ins for the Input Method Manager (imm32), the system caret and the keyboard
// layout name. Each window has an input context, associated by default; tests set the
// composition an input method would hold, the layout name, and read back a record of every
// placement, notification, association and caret call.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"

struct InputContextRecord;
using HIMC = InputContextRecord*;
using LONG = int32_t;

constexpr DWORD IACE_CHILDREN = 0x0001;
constexpr DWORD IACE_DEFAULT = 0x0010;
constexpr DWORD IACE_IGNORENOCONTEXT = 0x0020;

constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CONVERT = 0x0002;
constexpr DWORD CPS_REVERT = 0x0003;
constexpr DWORD CPS_CANCEL = 0x0004;

constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_COMPATTR = 0x0010;
constexpr DWORD GCS_COMPCLAUSE = 0x0020;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD CS_INSERTCHAR = 0x2000;
constexpr DWORD CS_NOMOVECARET = 0x4000;

constexpr uint8_t ATTR_INPUT = 0x00;
constexpr uint8_t ATTR_TARGET_CONVERTED = 0x01;
constexpr uint8_t ATTR_CONVERTED = 0x02;
constexpr uint8_t ATTR_TARGET_NOTCONVERTED = 0x03;
constexpr uint8_t ATTR_INPUT_ERROR = 0x04;
constexpr uint8_t ATTR_FIXEDCONVERTED = 0x05;

constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_RECT = 0x0001;
constexpr DWORD CFS_POINT = 0x0002;
constexpr DWORD CFS_CANDIDATEPOS = 0x0040;
constexpr DWORD CFS_EXCLUDE = 0x0080;

constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = static_cast<LPARAM>(0x80000000u);
constexpr int KL_NAMELENGTH = 9;

struct COMPOSITIONFORM {
  DWORD dwStyle = 0;
  POINT ptCurrentPos;
  RECT rcArea;
};

struct CANDIDATEFORM {
  DWORD dwIndex = 0;
  DWORD dwStyle = 0;
  POINT ptCurrentPos;
  RECT rcArea;
};

BOOL ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);
// The bytes of the requested part; with no buffer (or a length of 0) the size it needs. Strings
// are UTF-16 without a terminator, clauses 32-bit offsets, the cursor position is the result
// itself. Negative when the part cannot be read.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes);

// Writes the active layout's name (8 hexadecimal digits and a terminator).
BOOL GetKeyboardLayoutNameW(char16_t* name);

// The system caret: one for the process, owned by a window.
BOOL CreateCaret(HWND window, HANDLE bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);

namespace platform {

struct ImeComposition {
  std::u16string composition;
  std::vector<uint8_t> attributes;
  std::vector<uint32_t> clauses;
  int cursor = 0;
  std::u16string result;
};

class InputMethodStandIn {
 public:
  // Forgets every context, composition and call, destroys the caret, and sets the layout name
  // "00000409".
  static void reset();
  // What the input method holds for the window's context.
  static void setComposition(HWND window, const ImeComposition& composition);
  // nullopt: the name cannot be read.
  static void setKeyboardLayoutName(const std::optional<std::string>& name);
  // Fails the next CreateCaret calls while set.
  static void setCaretCreationFailing(bool failing);

  // One line per call, for example "composition-window point 10,20",
  // "candidate 0 exclude 10,21 area 10,21-30,41", "notify composition cancel",
  // "associate default", "caret create 1x1", "caret pos 10,41".
  static std::vector<std::string> calls();
  static void clearCalls();
  // Contexts taken with ImmGetContext and not yet released.
  static int outstandingContexts();
  static bool hasCaret(HWND window);
};

}  // namespace platform
