#pragma once
// Drag and drop of an off-screen view window through OLE, both ways: a drop target that turns
// what is dragged over the window into CEF drag events for the view, and the drag that a page
// starts, run with DoDragDrop over a data object built from CEF's drag data.
//
// Everything runs on the UI thread (DoDragDrop pumps it, so a drag started by the view reaches
// its own drop target re-entrantly); reference counts are plain integers for that reason.

#include <cstdint>

#include "platform/cef/src/cef_client_handlers.h"
#include "platform/cef/src/cef_drag_data.h"
#include "platform/cef/src/cef_image.h"
#include "platform/cef/src/cef_types.h"
#include "platform/win/src/gdi_bitmap.h"
#include "platform/win/src/ole.h"

namespace cefview {

// The view's side of drops on its window; x and y of the events are client coordinates of the
// view window in device pixels.
class OsrDragEvents {
 public:
  virtual cef_drag_operations_mask_t onDragEnter(CefRefPtr<CefDragData> dragData, CefMouseEvent event,
                                                 cef_drag_operations_mask_t allowedOps) = 0;
  virtual cef_drag_operations_mask_t onDragOver(CefMouseEvent event,
                                                cef_drag_operations_mask_t allowedOps) = 0;
  virtual void onDragLeave() = 0;
  virtual cef_drag_operations_mask_t onDrop(CefMouseEvent event, cef_drag_operations_mask_t allowedOps) = 0;
  virtual ~OsrDragEvents() = default;
};

// Copy, move and link, the only operations that cross between OLE and CEF.
cef_drag_operations_mask_t dropEffectToDragOperation(DWORD effect);
DWORD dragOperationToDropEffect(cef_drag_operations_mask_t operations);

// COM identity and a plain reference count that starts at 1: answers for IUnknown and
// `Interface` (whose id is `kIid`); the object deletes itself when the count reaches 0.
template <class Interface, const IID& kIid>
class ComObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIid) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    int32_t left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~ComObject() = default;

 private:
  int32_t refs_ = 1;
};

class DragEnumFormatEtc final : public ComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  // E_INVALIDARG for no formats or no output; otherwise a new enumerator with one reference.
  static HRESULT CreateEnumFormatEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out);

  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** out) override;

 private:
  DragEnumFormatEtc(const FORMATETC* formats, UINT count, UINT index);
  ~DragEnumFormatEtc() override;

  UINT index_ = 0;
  UINT count_ = 0;
  FORMATETC* formats_ = nullptr;  // own copies; target devices copied with CoTaskMemAlloc
};

class DataObjectWin final : public ComObject<IDataObject, IID_IDataObject> {
 public:
  // Copies both arrays and owns the media from then on; one reference.
  DataObjectWin(const FORMATETC* formats, const STGMEDIUM* media, int count);

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

 private:
  ~DataObjectWin() override;
  int find(const FORMATETC* format) const;

  int count_ = 0;
  FORMATETC* formats_ = nullptr;
  STGMEDIUM* media_ = nullptr;
};

class DropSourceWin final : public ComObject<IDropSource, IID_IDropSource> {
 public:
  DropSourceWin() = default;

  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

  // The shell object showing the drag image; the source keeps the reference it is given.
  void setDragSourceHelper(IDragSourceHelper* helper);
  IDragSourceHelper* dragSourceHelper() const { return dragSourceHelper_; }

 private:
  ~DropSourceWin() override;

  IDragSourceHelper* dragSourceHelper_ = nullptr;
};

class OsrDropTargetWin final : public ComObject<IDropTarget, IID_IDropTarget> {
 public:
  // The drop target for `window` with one reference; `callback` is not owned.
  static OsrDropTargetWin* Create(OsrDragEvents* callback, HWND window);

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL screen, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;

  // Runs a drag that the page started, until it ends; the operation the drop performed
  // (DRAG_OPERATION_NONE when it did not end in a drop).
  cef_drag_operations_mask_t StartDragging(CefRefPtr<CefDragData> dragData,
                                           cef_drag_operations_mask_t allowedOps);

 private:
  OsrDropTargetWin(OsrDragEvents* callback, HWND window);
  ~OsrDropTargetWin() override;
  CefMouseEvent mouseEvent(DWORD keyState, POINTL screen) const;

  OsrDragEvents* callback_;
  HWND window_;
  CefRefPtr<CefDragData> currentDragData_;
  IDropTargetHelper* dropHelper_ = nullptr;
};

// Fills `dragData` from what `data` offers: texts, a link, CF_HTML and dropped files.
void fillDragDataFromDataObject(IDataObject* data, CefRefPtr<CefDragData> dragData);

void SetDragImage(DropSourceWin* dropSource, CefRefPtr<CefDragData> dragData, DataObjectWin* dataObject,
                  float scale);
// A top-down 32-bit DIB section of the image at `scale`, with straight (not premultiplied)
// alpha; null when the image is empty or cannot be converted.
HBITMAP CreateBitmapFromCefImage(CefRefPtr<CefImage> image, float scale, int& width, int& height);

}  // namespace cefview
