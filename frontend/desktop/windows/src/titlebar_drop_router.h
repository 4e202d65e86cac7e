#pragma once
// The drop target on the windowed title bar's Chromium widget window. The title-bar page lies over
// the top of the active tab, so the router picks a target for every drag position: in the
// pass-through region the active tab (its Chromium drop target when it is windowed, the title-bar
// view's own off-screen drop target when the tab renders off-screen); in the title bar's band the
// page's own Chromium target, except for drags that carry files, which are refused there.
// UI thread only (OLE calls a drop target on the thread that registered it).

#include "platform/win/src/ole.h"
#include "platform/win/src/win_types.h"

namespace tovra {

// What the router needs of the title-bar view.
class TitlebarDropView {
 public:
  struct ActiveTab {
    bool exists = false;
    bool offscreen = false;
    HWND browserHostWindow = nullptr;  // the tab browser's host window (windowed tabs)
  };

  virtual ~TitlebarDropView() = default;
  virtual HWND viewWindow() const = 0;
  virtual bool overlay() const = 0;
  // `client` in view-window client pixels.
  virtual bool isPassThrough(POINT client) const = 0;
  virtual ActiveTab activeTab() const = 0;
  // The view's own off-screen drop target (made on first use), not counted for the caller.
  virtual IDropTarget* ownDropTarget() = 0;
  // The title-bar page's Chromium drop target taken from the widget window, or null.
  virtual IDropTarget* chromiumDropTarget() const = 0;
};

// The drop target of the first "Chrome_WidgetWin_1" child of `host` (its window property
// "OleDropTargetInterface"), not counted; null when there is none.
IDropTarget* chromiumWidgetDropTarget(HWND host);

// A target for the screen point, not counted for the caller; null refuses the drag there.
IDropTarget* chooseDropTarget(TitlebarDropView& view, POINT screen, IDataObject* data);

class TitlebarDropRouter final : public IDropTarget {
 public:
  // A router with no reference yet; the first QueryInterface, AddRef or registration counts it.
  explicit TitlebarDropRouter(TitlebarDropView* view) : view_(view) {}
  TitlebarDropRouter(const TitlebarDropRouter&) = delete;
  TitlebarDropRouter& operator=(const TitlebarDropRouter&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL screen, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;

  // The view lets go of the router: no further drags are routed; the current target leaves.
  void detach();
  // Destroys a router that was never handed out (its registration failed).
  void destroyUnreferenced();
  bool dragging() const { return selfReference_; }

 private:
  ~TitlebarDropRouter();
  void setCurrentTarget(IDropTarget* target);
  void setDataObject(IDataObject* data);

  uint32_t refCount_ = 0;
  TitlebarDropView* view_;
  bool selfReference_ = false;
  IDropTarget* currentTarget_ = nullptr;
  IDataObject* dataObject_ = nullptr;
};

}  // namespace tovra
