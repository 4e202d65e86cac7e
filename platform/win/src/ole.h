#pragma once

// COM and OLE data transfer and drag and drop of the window layer, under the Windows names: the
// interfaces IUnknown, IDataObject, IEnumFORMATETC, IDropTarget, IDropSource and the shell's
// drag-image helpers; global memory; clipboard format registration; CF_HDROP file lists;
// RegisterDragDrop and DoDragDrop.
//
// DoDragDrop runs its modal loop over the window layer's cursor position and key state (the
// left button, Escape, Shift, Control, Alt): it finds the registered drop target under the cursor
// (the window or its nearest registered ancestor) and drives the source and targets as OLE does.
// What moves the cursor and the keys meanwhile is a drag driver (platform::OleStandIn) standing
// for the user's hand; when it has nothing more to do, a drag still in progress is cancelled.
// Releasing the button drops on the target under the cursor when its last answer allowed an
// effect (DRAGDROP_S_DROP with the target's effect); otherwise the target is left and the drag
// ends with DRAGDROP_S_CANCEL and DROPEFFECT_NONE.
// The drag-image helpers (CLSID_DragDropHelper) only record what they are asked to show.
//
// Single-threaded, as OLE's apartment is: everything runs on the thread that registered the
// targets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/src/gdi_bitmap.h"
#include "platform/win/src/win_types.h"

using ULONG = uint32_t;
using WCHAR = char16_t;  // UTF-16 as on Windows, whatever wchar_t is here
using CLIPFORMAT = uint16_t;
using HGLOBAL = void*;
using HDROP = HGLOBAL;
using COLORREF = DWORD;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(a.Data4, a.Data4 + 8, b.Data4);
  }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr CLSID CLSID_DragDropHelper = {
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID IID_IDropTargetHelper = {
    0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID IID_IDragSourceHelper = {
    0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

// Results.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// Clipboard formats, media, aspects, directions.
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// Drop effects and the OLE key state beyond the mouse's MK_* bits.
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;
constexpr DWORD MK_ALT = 0x20;

// Global memory.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

struct DVTARGETDEVICE {
  DWORD tdSize = 0;
  uint16_t tdDriverNameOffset = 0, tdDeviceNameOffset = 0, tdPortNameOffset = 0, tdExtDevmodeOffset = 0;
  uint8_t tdData[1] = {};
};

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  DWORD dwAspect = 0;
  int32_t lindex = -1;
  DWORD tymed = 0;
};

struct IUnknown;

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
};
using POINTL = POINT;

// The header of a CF_HDROP block; the NUL-separated names follow at pFiles, ending in an empty one.
struct DROPFILES {
  DWORD pFiles = 0;
  POINT pt;
  BOOL fNC = FALSE;
  BOOL fWide = FALSE;
};

struct SHDRAGIMAGE {
  SIZE sizeDragImage;
  POINT ptOffset;
  HBITMAP hbmpDragImage = nullptr;
  COLORREF crColorKey = 0;
};
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// File descriptors of "FileGroupDescriptorW" (the Windows layout, 596 bytes for one file).
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};
struct FILEDESCRIPTORW {
  DWORD dwFlags = 0;
  CLSID clsid;
  SIZE sizel;
  POINTL pointl;
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  WCHAR cFileName[260] = {};
};
struct FILEGROUPDESCRIPTORW {
  UINT cItems = 0;
  FILEDESCRIPTORW fgd[1];
};
static_assert(sizeof(FILEGROUPDESCRIPTORW) == 596);
constexpr DWORD FD_LINKUI = 0x8000;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

 protected:
  ~IDataObject() = default;
};

struct IDropTarget : IUnknown {
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL screen, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

struct IDropSource : IUnknown {
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};

struct IDropTargetHelper : IUnknown {
  virtual HRESULT DragEnter(HWND target, IDataObject* data, POINT* screen, DWORD effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT DragOver(POINT* screen, DWORD effect) = 0;
  virtual HRESULT Drop(IDataObject* data, POINT* screen, DWORD effect) = 0;
  virtual HRESULT Show(BOOL show) = 0;

 protected:
  ~IDropTargetHelper() = default;
};

struct IDragSourceHelper : IUnknown {
  virtual HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject* data) = 0;
  virtual HRESULT InitializeFromWindow(HWND window, POINT* point, IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Global memory: a fixed block's handle is its address; a moveable one must be locked. The
// lock count is not kept (both kinds stay where they are).
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
// Null on success, the handle when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL memory);
void ReleaseStgMedium(STGMEDIUM* medium);
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* memory);

// The same name gives the same number (0xC000 to 0xFFFF); 0 for a null or empty name.
UINT RegisterClipboardFormatW(const WCHAR* name);

// CF_HDROP: with `index` 0xFFFFFFFF the number of files; otherwise the length of that file's
// name in characters, copied (cut to the buffer, always terminated) when a buffer is given.
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* buffer, UINT size);

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

namespace platform {

// The stand-in's controls and recordings.
class OleStandIn {
 public:
  // Called once per round of DoDragDrop's loop, before the source is asked whether to go on; it
  // moves the cursor and sets keys (SetCursorPos, VirtualDesktop::setKeyState). It returns false
  // when it has nothing more to do.
  using DragDriver = std::function<bool()>;
  static void setDragDriver(DragDriver driver);

  // Whether CoCreateInstance can make the drag-image helpers, and whether their
  // InitializeFromBitmap succeeds.
  static void setDragImageHelpersAvailable(bool available);
  static void setInitializeFromBitmapResult(HRESULT result);

  // What the helpers and DoDragDrop were asked, one line each: "target.DragEnter x,y effect",
  // "target.DragOver", "target.DragLeave", "target.Drop", "source.InitializeFromBitmap WxH at
  // x,y", "DoDragDrop ok=E -> result effect".
  static std::vector<std::string> log();
  // The bitmap last given to InitializeFromBitmap, owned by the helper from then on (null when
  // none).
  static HBITMAP dragImageBitmap();

  // Registered drop target of a window (not AddRef'ed), null when none.
  static IDropTarget* dropTargetOf(HWND window);
  // Global blocks still allocated, for leak checks.
  static int liveGlobalCount();

  // A CF_HDROP block of UTF-16 names, as the shell makes one.
  static HGLOBAL makeHDrop(const std::vector<std::u16string>& paths);

  // Forgets the driver, the log, the helpers' settings and every registration.
  static void reset();
};

}  // namespace platform
