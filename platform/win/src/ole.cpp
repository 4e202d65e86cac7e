#include "platform/win/src/ole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/src/window_system.h"

namespace {

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

struct OleState {
  std::mutex mutex;
  std::map<void*, size_t> globals;  // live blocks and their sizes
  std::map<std::u16string, UINT> formats;
  std::map<HWND, IDropTarget*> targets;
  platform::OleStandIn::DragDriver driver;
  bool helpersAvailable = true;
  HRESULT initializeResult = S_OK;
  std::vector<std::string> log;
  HBITMAP dragImage = nullptr;
};

OleState& ole() {
  static auto* s = new OleState;
  return *s;
}

void logLine(std::string line) {
  std::lock_guard lock(ole().mutex);
  ole().log.push_back(std::move(line));
}

std::string pointText(const POINT& p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// The shell's drag-image helper, both for targets and for sources; it records what it is asked.
class DragDropHelper final : public IDropTargetHelper, public IDragSourceHelper {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropTargetHelper) {
      *object = static_cast<IDropTargetHelper*>(this);
    } else if (iid == IID_IDragSourceHelper) {
      *object = static_cast<IDragSourceHelper*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT DragEnter(HWND, IDataObject*, POINT* screen, DWORD effect) override {
    logLine("target.DragEnter " + pointText(screen ? *screen : POINT{}) + " " + std::to_string(effect));
    return S_OK;
  }
  HRESULT DragLeave() override {
    logLine("target.DragLeave");
    return S_OK;
  }
  HRESULT DragOver(POINT* screen, DWORD effect) override {
    logLine("target.DragOver " + pointText(screen ? *screen : POINT{}) + " " + std::to_string(effect));
    return S_OK;
  }
  HRESULT Drop(IDataObject*, POINT* screen, DWORD effect) override {
    logLine("target.Drop " + pointText(screen ? *screen : POINT{}) + " " + std::to_string(effect));
    return S_OK;
  }
  HRESULT Show(BOOL) override { return S_OK; }

  HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject*) override {
    if (!image) return E_INVALIDARG;
    logLine("source.InitializeFromBitmap " + std::to_string(image->sizeDragImage.cx) + "x" +
            std::to_string(image->sizeDragImage.cy) + " at " + pointText(image->ptOffset));
    HRESULT result;
    HBITMAP previous = nullptr;
    {
      std::lock_guard lock(ole().mutex);
      result = ole().initializeResult;
      // On success the helper owns the bitmap.
      if (SUCCEEDED(result)) previous = std::exchange(ole().dragImage, image->hbmpDragImage);
    }
    if (previous) DeleteObject(previous);
    return result;
  }
  HRESULT InitializeFromWindow(HWND, POINT*, IDataObject*) override { return E_NOTIMPL; }

 private:
  ~DragDropHelper() = default;
  ULONG refs_ = 0;
};

DWORD oleKeyState() {
  DWORD state = 0;
  auto down = [](int vk) { return (static_cast<uint16_t>(GetKeyState(vk)) & 0x8000) != 0; };
  if (down(VK_LBUTTON)) state |= MK_LBUTTON;
  if (down(VK_RBUTTON)) state |= MK_RBUTTON;
  if (down(VK_MBUTTON)) state |= MK_MBUTTON;
  if (down(VK_SHIFT)) state |= MK_SHIFT;
  if (down(VK_CONTROL)) state |= MK_CONTROL;
  if (down(VK_MENU)) state |= MK_ALT;
  return state;
}

// The registered target for a window: its own or its nearest registered ancestor's.
IDropTarget* targetAt(POINT screen, HWND* window) {
  for (HWND w = WindowFromPoint(screen); w; w = GetParent(w)) {
    std::lock_guard lock(ole().mutex);
    auto it = ole().targets.find(w);
    if (it != ole().targets.end()) {
      *window = w;
      return it->second;
    }
  }
  *window = nullptr;
  return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  void* block = std::calloc(bytes ? bytes : 1, 1);
  if (!block) return nullptr;
  std::lock_guard lock(ole().mutex);
  ole().globals[block] = bytes;
  return block;
}

void* GlobalLock(HGLOBAL memory) {
  std::lock_guard lock(ole().mutex);
  return ole().globals.count(memory) ? memory : nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  (void)memory;
  return FALSE;  // no lock count: the block is unlocked afterwards, as Windows reports it
}

size_t GlobalSize(HGLOBAL memory) {
  std::lock_guard lock(ole().mutex);
  auto it = ole().globals.find(memory);
  return it == ole().globals.end() ? 0 : it->second;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  {
    std::lock_guard lock(ole().mutex);
    if (!ole().globals.erase(memory)) return memory;
  }
  std::free(memory);
  return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL) {
    GlobalFree(medium->hGlobal);
  }
  *medium = STGMEDIUM{};
}

void* CoTaskMemAlloc(size_t bytes) {
  return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* memory) {
  std::free(memory);
}

UINT RegisterClipboardFormatW(const WCHAR* name) {
  if (!name || !*name) return 0;
  std::lock_guard lock(ole().mutex);
  auto& formats = ole().formats;
  auto [it, inserted] = formats.try_emplace(name, 0);
  if (inserted) it->second = 0xC000 + static_cast<UINT>(formats.size() - 1);
  return it->second;
}

UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* buffer, UINT size) {
  size_t bytes = GlobalSize(drop);
  auto* base = static_cast<const uint8_t*>(GlobalLock(drop));
  if (!base || bytes < sizeof(DROPFILES)) return 0;
  DROPFILES header;
  std::memcpy(&header, base, sizeof header);
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= bytes) return 0;
  // The names, read within the block whatever it claims.
  std::vector<std::u16string> names;
  size_t at = header.pFiles;
  const size_t unit = header.fWide ? 2 : 1;
  while (at + unit <= bytes) {
    std::u16string name;
    while (at + unit <= bytes) {
      char16_t c;
      if (header.fWide) {
        std::memcpy(&c, base + at, 2);
      } else {
        c = base[at];
      }
      at += unit;
      if (c == 0) break;
      name.push_back(c);
    }
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  if (index == 0xFFFFFFFF) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::u16string& name = names[index];
  if (buffer && size > 0) {
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n * 2);
    buffer[n] = 0;
    return static_cast<UINT>(n);
  }
  return static_cast<UINT>(name.size());
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  bool available;
  {
    std::lock_guard lock(ole().mutex);
    available = ole().helpersAvailable;
  }
  if (!(clsid == CLSID_DragDropHelper) || !available) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* helper = new DragDropHelper;
  helper->AddRef();
  HRESULT hr = static_cast<IDropTargetHelper*>(helper)->QueryInterface(iid, object);
  helper->Release();
  return hr;
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  {
    std::lock_guard lock(ole().mutex);
    if (!ole().targets.emplace(window, target).second) return DRAGDROP_E_ALREADYREGISTERED;
  }
  target->AddRef();
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  IDropTarget* target = nullptr;
  {
    std::lock_guard lock(ole().mutex);
    auto it = ole().targets.find(window);
    if (it == ole().targets.end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    ole().targets.erase(it);
  }
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  platform::OleStandIn::DragDriver driver;
  {
    std::lock_guard lock(ole().mutex);
    driver = ole().driver;
  }
  IDropTarget* current = nullptr;  // AddRef'ed while the cursor is over it
  DWORD lastEffect = DROPEFFECT_NONE;
  HRESULT result = DRAGDROP_S_CANCEL;
  for (;;) {
    bool handMoving = driver ? driver() : false;
    DWORD keyState = oleKeyState();
    BOOL escape = (static_cast<uint16_t>(GetKeyState(VK_ESCAPE)) & 0x8000) ? TRUE : FALSE;
    HRESULT go = source->QueryContinueDrag(escape, keyState);
    POINT screen;
    GetCursorPos(&screen);
    if (go == DRAGDROP_S_DROP) {
      if (current && lastEffect != DROPEFFECT_NONE) {
        DWORD dropEffect = okEffects;
        current->Drop(data, keyState, screen, &dropEffect);
        *effect = dropEffect & okEffects;
        result = DRAGDROP_S_DROP;
      } else if (current) {
        current->DragLeave();
      }
      break;
    }
    if (go != S_OK || !handMoving) {
      if (current) current->DragLeave();
      break;
    }
    HWND window = nullptr;
    IDropTarget* under = targetAt(screen, &window);
    DWORD answer = okEffects;
    if (under != current) {
      if (current) {
        current->DragLeave();
        current->Release();
      }
      current = under;
      if (current) {
        current->AddRef();
        current->DragEnter(data, keyState, screen, &answer);
      }
    } else if (current) {
      current->DragOver(keyState, screen, &answer);
    }
    lastEffect = current ? (answer & okEffects) : DROPEFFECT_NONE;
    source->GiveFeedback(lastEffect);
  }
  if (current) current->Release();
  logLine("DoDragDrop ok=" + std::to_string(okEffects) + " -> " +
          (result == DRAGDROP_S_DROP ? "drop " : "cancel ") + std::to_string(*effect));
  return result;
}

namespace platform {

void OleStandIn::setDragDriver(DragDriver driver) {
  std::lock_guard lock(ole().mutex);
  ole().driver = std::move(driver);
}

void OleStandIn::setDragImageHelpersAvailable(bool available) {
  std::lock_guard lock(ole().mutex);
  ole().helpersAvailable = available;
}

void OleStandIn::setInitializeFromBitmapResult(HRESULT result) {
  std::lock_guard lock(ole().mutex);
  ole().initializeResult = result;
}

std::vector<std::string> OleStandIn::log() {
  std::lock_guard lock(ole().mutex);
  return ole().log;
}

HBITMAP OleStandIn::dragImageBitmap() {
  std::lock_guard lock(ole().mutex);
  return ole().dragImage;
}

IDropTarget* OleStandIn::dropTargetOf(HWND window) {
  std::lock_guard lock(ole().mutex);
  auto it = ole().targets.find(window);
  return it == ole().targets.end() ? nullptr : it->second;
}

int OleStandIn::liveGlobalCount() {
  std::lock_guard lock(ole().mutex);
  return static_cast<int>(ole().globals.size());
}

HGLOBAL OleStandIn::makeHDrop(const std::vector<std::u16string>& paths) {
  size_t chars = 1;
  for (const auto& p : paths) chars += p.size() + 1;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * 2);
  auto* base = static_cast<uint8_t*>(GlobalLock(block));
  if (!base) return nullptr;
  DROPFILES header;
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(base, &header, sizeof header);
  size_t at = sizeof(DROPFILES);
  for (const auto& p : paths) {
    std::memcpy(base + at, p.data(), p.size() * 2);
    at += (p.size() + 1) * 2;
  }
  GlobalUnlock(block);
  return block;
}

void OleStandIn::reset() {
  std::vector<IDropTarget*> targets;
  HBITMAP image = nullptr;
  {
    std::lock_guard lock(ole().mutex);
    for (auto& [window, target] : ole().targets) targets.push_back(target);
    ole().targets.clear();
    ole().driver = nullptr;
    ole().helpersAvailable = true;
    ole().initializeResult = S_OK;
    ole().log.clear();
    image = std::exchange(ole().dragImage, nullptr);
  }
  for (IDropTarget* t : targets) t->Release();
  if (image) DeleteObject(image);
}

}  // namespace platform
