#include "titlebar_drop_router.h"

#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

constexpr const char* kWidgetClass = "Chrome_WidgetWin_1";
constexpr const char* kOleDropTargetProperty = "OleDropTargetInterface";

bool offersFormat(IDataObject* data, CLIPFORMAT format) {
  FORMATETC query;
  query.cfFormat = format;
  query.dwAspect = DVASPECT_CONTENT;
  query.lindex = -1;
  query.tymed = TYMED_HGLOBAL;
  return data->QueryGetData(&query) == S_OK;
}

}  // namespace

IDropTarget* chromiumWidgetDropTarget(HWND host) {
  if (!host) return nullptr;
  for (HWND child = GetWindow(host, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetClassNameOf(child) == kWidgetClass)
      return static_cast<IDropTarget*>(GetProp(child, kOleDropTargetProperty));
  }
  return nullptr;
}

IDropTarget* chooseDropTarget(TitlebarDropView& view, POINT screen, IDataObject* data) {
  POINT client = screen;
  ScreenToClient(view.viewWindow(), &client);
  if (view.overlay() && view.isPassThrough(client)) {
    const TitlebarDropView::ActiveTab tab = view.activeTab();
    if (!tab.exists) return nullptr;
    if (tab.offscreen) return view.ownDropTarget();
    return chromiumWidgetDropTarget(tab.browserHostWindow);
  }
  if (!data) return nullptr;
  static const CLIPFORMAT kFileGroupDescriptor =
      static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"FileGroupDescriptorW"));
  if (offersFormat(data, CF_HDROP) || offersFormat(data, kFileGroupDescriptor)) return nullptr;
  return view.chromiumDropTarget();
}

TitlebarDropRouter::~TitlebarDropRouter() {
  setDataObject(nullptr);
  setCurrentTarget(nullptr);
}

HRESULT TitlebarDropRouter::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDropTarget) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TitlebarDropRouter::AddRef() {
  return ++refCount_;
}

ULONG TitlebarDropRouter::Release() {
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

void TitlebarDropRouter::destroyUnreferenced() {
  if (refCount_ == 0) delete this;
}

void TitlebarDropRouter::setCurrentTarget(IDropTarget* target) {
  if (target == currentTarget_) return;
  if (target) target->AddRef();
  if (currentTarget_) currentTarget_->Release();
  currentTarget_ = target;
}

void TitlebarDropRouter::setDataObject(IDataObject* data) {
  if (data == dataObject_) return;
  if (data) data->AddRef();
  if (dataObject_) dataObject_->Release();
  dataObject_ = data;
}

HRESULT TitlebarDropRouter::DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  if (!view_) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  if (!selfReference_) {
    selfReference_ = true;
    AddRef();
  }
  setDataObject(data);
  setCurrentTarget(chooseDropTarget(*view_, screen, data));
  if (currentTarget_) return currentTarget_->DragEnter(data, keyState, screen, effect);
  if (effect) *effect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT TitlebarDropRouter::DragOver(DWORD keyState, POINTL screen, DWORD* effect) {
  if (!view_ || !dataObject_) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  IDropTarget* target = chooseDropTarget(*view_, screen, dataObject_);
  if (target) target->AddRef();  // held for the call
  if (target != currentTarget_) {
    if (currentTarget_) currentTarget_->DragLeave();
    setCurrentTarget(target);
    if (target) {
      DWORD scratch = effect ? *effect : DROPEFFECT_NONE;
      target->DragEnter(dataObject_, keyState, screen, &scratch);
    }
  }
  HRESULT result = S_OK;
  if (currentTarget_) {
    result = currentTarget_->DragOver(keyState, screen, effect);
  } else if (effect) {
    *effect = DROPEFFECT_NONE;
  }
  if (target) target->Release();
  return result;
}

HRESULT TitlebarDropRouter::DragLeave() {
  if (currentTarget_) {
    currentTarget_->DragLeave();
    setCurrentTarget(nullptr);
  }
  setDataObject(nullptr);
  if (selfReference_) {
    selfReference_ = false;
    Release();  // may destroy the router: nothing follows
  }
  return S_OK;
}

HRESULT TitlebarDropRouter::Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  HRESULT result = S_OK;
  if (currentTarget_) {
    result = currentTarget_->Drop(data, keyState, screen, effect);
    setCurrentTarget(nullptr);
  } else if (effect) {
    *effect = DROPEFFECT_NONE;
  }
  setDataObject(nullptr);
  if (selfReference_) {
    selfReference_ = false;
    Release();
  }
  return result;
}

void TitlebarDropRouter::detach() {
  view_ = nullptr;
  if (currentTarget_) {
    currentTarget_->DragLeave();
    setCurrentTarget(nullptr);
  }
  setDataObject(nullptr);
}

}  // namespace tovra
