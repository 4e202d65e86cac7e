#include "cef_view/osr/win/osr_dragdrop_win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cef_view/osr/win/bytes_write_handler.h"
#include "cef_view/osr/win/cf_html.h"
#include "cef_view/utils/win/window_utils.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_stream.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

constexpr size_t kTargetDeviceCopySize = 16;
constexpr UINT kFileNameBufferSize = 4096;
constexpr ULONG kFormatBatch = 10;
// E_OUTOFMEMORY, which the Direct3D names also define.
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);

// The named formats, registered once per process.
UINT mozUrlFormat() {
  static const UINT format = RegisterClipboardFormatW(u"text/x-moz-url");
  return format;
}
UINT htmlFormat() {
  static const UINT format = RegisterClipboardFormatW(u"HTML Format");
  return format;
}
UINT fileDescriptorFormat() {
  static const UINT format = RegisterClipboardFormatW(u"FileGroupDescriptorW");
  return format;
}
UINT fileContentsFormat() {
  static const UINT format = RegisterClipboardFormatW(u"FileContents");
  return format;
}

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(hr));
  return text;
}

DVTARGETDEVICE* copyTargetDevice(const DVTARGETDEVICE* device) {
  if (!device) return nullptr;
  auto* copy = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(kTargetDeviceCopySize));
  if (copy) std::memcpy(copy, device, kTargetDeviceCopySize);
  return copy;
}

// UTF-16 units of a block up to the first NUL, never past the block.
std::u16string readUtf16(const void* memory, size_t bytes) {
  const auto* units = static_cast<const uint8_t*>(memory);
  std::u16string text;
  for (size_t at = 0; at + 2 <= bytes; at += 2) {
    char16_t c;
    std::memcpy(&c, units + at, 2);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::string readBytes(const void* memory, size_t bytes) {
  const auto* begin = static_cast<const char*>(memory);
  return std::string(begin, std::find(begin, begin + bytes, '\0'));
}

// The name shown for a dropped file: after the last separator.
std::u16string displayNameOf(const std::u16string& path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

void addEntry(std::vector<FORMATETC>& formats, std::vector<STGMEDIUM>& media, UINT format, const void* bytes,
              size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!memory) return;
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  FORMATETC entry;
  entry.cfFormat = static_cast<CLIPFORMAT>(format);
  entry.ptd = nullptr;
  entry.dwAspect = DVASPECT_CONTENT;
  entry.lindex = -1;
  entry.tymed = TYMED_HGLOBAL;
  formats.push_back(entry);
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = memory;
  medium.pUnkForRelease = nullptr;
  media.push_back(medium);
}

void addText(std::vector<FORMATETC>& formats, std::vector<STGMEDIUM>& media, UINT format,
             const std::u16string& text) {
  addEntry(formats, media, format, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

}  // namespace

cef_drag_operations_mask_t dropEffectToDragOperation(DWORD effect) {
  uint32_t operations = DRAG_OPERATION_NONE;
  if (effect & DROPEFFECT_COPY) operations |= DRAG_OPERATION_COPY;
  if (effect & DROPEFFECT_MOVE) operations |= DRAG_OPERATION_MOVE;
  if (effect & DROPEFFECT_LINK) operations |= DRAG_OPERATION_LINK;
  return static_cast<cef_drag_operations_mask_t>(operations);
}

DWORD dragOperationToDropEffect(cef_drag_operations_mask_t operations) {
  DWORD effect = DROPEFFECT_NONE;
  if (operations & DRAG_OPERATION_COPY) effect |= DROPEFFECT_COPY;
  if (operations & DRAG_OPERATION_MOVE) effect |= DROPEFFECT_MOVE;
  if (operations & DRAG_OPERATION_LINK) effect |= DROPEFFECT_LINK;
  return effect;
}

// ---- DragEnumFormatEtc

HRESULT DragEnumFormatEtc::CreateEnumFormatEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** out) {
  if (!formats || count == 0 || !out) return E_INVALIDARG;
  *out = new DragEnumFormatEtc(formats, count, 0);
  return S_OK;
}

DragEnumFormatEtc::DragEnumFormatEtc(const FORMATETC* formats, UINT count, UINT index)
    : index_(index), count_(count), formats_(new FORMATETC[count]) {
  for (UINT i = 0; i < count; ++i) {
    formats_[i] = formats[i];
    formats_[i].ptd = copyTargetDevice(formats[i].ptd);
  }
}

DragEnumFormatEtc::~DragEnumFormatEtc() {
  for (UINT i = 0; i < count_; ++i) CoTaskMemFree(formats_[i].ptd);
  delete[] formats_;
}

HRESULT DragEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  if (count > 0 && !formats) return E_INVALIDARG;
  ULONG copied = 0;
  while (copied < count && index_ < count_) {
    formats[copied] = formats_[index_];
    formats[copied].ptd = copyTargetDevice(formats_[index_].ptd);
    ++copied;
    ++index_;
  }
  if (fetched) *fetched = copied;
  return copied == count ? S_OK : S_FALSE;
}

HRESULT DragEnumFormatEtc::Skip(ULONG count) {
  uint64_t next = static_cast<uint64_t>(index_) + count;
  index_ = static_cast<UINT>(std::min<uint64_t>(next, static_cast<uint64_t>(count_) + 1));
  return next > count_ ? S_FALSE : S_OK;
}

HRESULT DragEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT DragEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return E_INVALIDARG;
  *out = new DragEnumFormatEtc(formats_, count_, index_);
  return S_OK;
}

// ---- DataObjectWin

DataObjectWin::DataObjectWin(const FORMATETC* formats, const STGMEDIUM* media, int count)
    : count_(count > 0 && formats && media ? count : 0),
      formats_(new FORMATETC[count_ > 0 ? count_ : 1]),
      media_(new STGMEDIUM[count_ > 0 ? count_ : 1]) {
  for (int i = 0; i < count_; ++i) {
    formats_[i] = formats[i];
    media_[i] = media[i];
  }
}

DataObjectWin::~DataObjectWin() {
  for (int i = 0; i < count_; ++i) ReleaseStgMedium(&media_[i]);
  delete[] formats_;
  delete[] media_;
}

int DataObjectWin::find(const FORMATETC* format) const {
  if (!format) return -1;
  for (int i = 0; i < count_; ++i) {
    if ((formats_[i].tymed & format->tymed) && formats_[i].cfFormat == format->cfFormat &&
        formats_[i].dwAspect == format->dwAspect) {
      return i;
    }
  }
  return -1;
}

HRESULT DataObjectWin::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!medium) return E_INVALIDARG;
  int i = find(format);
  if (i < 0 || media_[i].tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
  size_t size = GlobalSize(media_[i].hGlobal);
  HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size);
  if (!copy) return kOutOfMemory;
  const void* stored = GlobalLock(media_[i].hGlobal);
  if (stored && size > 0) std::memcpy(copy, stored, size);
  GlobalUnlock(media_[i].hGlobal);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = copy;
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT DataObjectWin::GetDataHere(FORMATETC*, STGMEDIUM*) {
  return E_NOTIMPL;
}

HRESULT DataObjectWin::QueryGetData(FORMATETC* format) {
  return find(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT DataObjectWin::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT DataObjectWin::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
  return S_OK;
}

HRESULT DataObjectWin::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  return DragEnumFormatEtc::CreateEnumFormatEtc(static_cast<UINT>(count_), formats_, out);
}

HRESULT DataObjectWin::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return E_NOTIMPL;
}

HRESULT DataObjectWin::DUnadvise(DWORD) {
  return E_NOTIMPL;
}

HRESULT DataObjectWin::EnumDAdvise(IEnumSTATDATA**) {
  return E_NOTIMPL;
}

// ---- DropSourceWin

DropSourceWin::~DropSourceWin() {
  if (dragSourceHelper_) dragSourceHelper_->Release();
}

HRESULT DropSourceWin::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT DropSourceWin::GiveFeedback(DWORD) {
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

void DropSourceWin::setDragSourceHelper(IDragSourceHelper* helper) {
  if (dragSourceHelper_) dragSourceHelper_->Release();
  dragSourceHelper_ = helper;
}

// ---- Reading a dropped data object

void fillDragDataFromDataObject(IDataObject* data, CefRefPtr<CefDragData> dragData) {
  if (!data || !dragData) return;
  IEnumFORMATETC* formats = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return;
  formats->Reset();
  bool filesTaken = false;
  for (;;) {
    FORMATETC batch[kFormatBatch];
    ULONG fetched = 0;
    HRESULT more = formats->Next(kFormatBatch, batch, &fetched);
    fetched = std::min(fetched, kFormatBatch);
    for (ULONG i = 0; i < fetched; ++i) {
      FORMATETC format = batch[i];
      CoTaskMemFree(batch[i].ptd);  // our copy of the enumerator's target device
      format.ptd = nullptr;
      const UINT cf = format.cfFormat;
      bool wanted = cf == CF_TEXT || cf == CF_UNICODETEXT || cf == mozUrlFormat() || cf == htmlFormat() ||
                    (cf == CF_HDROP && !filesTaken);
      if (!wanted || !(format.tymed & TYMED_HGLOBAL)) continue;
      if (cf == CF_HDROP) filesTaken = true;
      format.tymed = TYMED_HGLOBAL;
      STGMEDIUM medium;
      if (FAILED(data->GetData(&format, &medium))) continue;
      void* memory = medium.tymed == TYMED_HGLOBAL && medium.hGlobal ? GlobalLock(medium.hGlobal) : nullptr;
      if (!memory) {
        ReleaseStgMedium(&medium);
        continue;
      }
      // Outside data: every read stays within the block.
      const size_t size = GlobalSize(medium.hGlobal);
      if (cf == CF_TEXT) {
        dragData->SetFragmentText(CefString(readBytes(memory, size)));
      } else if (cf == CF_UNICODETEXT) {
        dragData->SetFragmentText(CefString(readUtf16(memory, size)));
      } else if (cf == mozUrlFormat()) {
        std::u16string text = readUtf16(memory, size);
        size_t lineFeed = text.rfind(u'\n');
        if (lineFeed == std::u16string::npos) {
          dragData->SetLinkURL(CefString(text));
          dragData->SetLinkTitle(CefString(text));
        } else {
          dragData->SetLinkURL(CefString(text.substr(0, lineFeed)));
          dragData->SetLinkTitle(CefString(text.substr(lineFeed + 1)));
        }
      } else if (cf == htmlFormat()) {
        std::string html;
        std::string baseUrl;
        extractCfHtml(readBytes(memory, size), html, baseUrl);
        dragData->SetFragmentHtml(CefString(html));
        dragData->SetFragmentBaseURL(CefString(baseUrl));
      } else if (cf == CF_HDROP) {
        HDROP drop = medium.hGlobal;
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT file = 0; file < count; ++file) {
          WCHAR name[kFileNameBufferSize];
          if (DragQueryFileW(drop, file, name, kFileNameBufferSize) == 0) continue;
          std::u16string path(name);
          dragData->AddFile(CefString(path), CefString(displayNameOf(path)));
        }
      }
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    if (more != S_OK) break;
  }
  formats->Release();
}

// ---- OsrDropTargetWin

OsrDropTargetWin* OsrDropTargetWin::Create(OsrDragEvents* callback, HWND window) {
  auto* target = new OsrDropTargetWin(callback, window);
  void* helper = nullptr;
  HRESULT hr =
      CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper, &helper);
  if (FAILED(hr)) {
    LOG(WARNING) << "OsrDropTargetWin::Create: Failed to create IDropTargetHelper, hr=0x" << hex(hr);
  } else {
    target->dropHelper_ = static_cast<IDropTargetHelper*>(helper);
  }
  return target;
}

OsrDropTargetWin::OsrDropTargetWin(OsrDragEvents* callback, HWND window)
    : callback_(callback), window_(window) {}

OsrDropTargetWin::~OsrDropTargetWin() {
  if (dropHelper_) dropHelper_->Release();
}

CefMouseEvent OsrDropTargetWin::mouseEvent(DWORD keyState, POINTL screen) const {
  POINT client = screen;
  ScreenToClient(window_, &client);
  CefMouseEvent event;
  event.x = client.x;
  event.y = client.y;
  event.modifiers = getCefMouseModifiers(keyState);
  return event;
}

HRESULT OsrDropTargetWin::DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  if (!effect) return E_INVALIDARG;
  if (dropHelper_) {
    POINT point = screen;
    dropHelper_->DragEnter(window_, data, &point, *effect);
  }
  CefRefPtr<CefDragData> dragData = currentDragData_;
  if (!dragData) {
    dragData = CefDragData::Create();
    fillDragDataFromDataObject(data, dragData);
  }
  cef_drag_operations_mask_t chosen =
      callback_->onDragEnter(dragData, mouseEvent(keyState, screen), dropEffectToDragOperation(*effect));
  *effect = dragOperationToDropEffect(chosen);
  return S_OK;
}

HRESULT OsrDropTargetWin::DragOver(DWORD keyState, POINTL screen, DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  if (!effect) return E_INVALIDARG;
  if (dropHelper_) {
    POINT point = screen;
    dropHelper_->DragOver(&point, *effect);
  }
  cef_drag_operations_mask_t chosen =
      callback_->onDragOver(mouseEvent(keyState, screen), dropEffectToDragOperation(*effect));
  *effect = dragOperationToDropEffect(chosen);
  return S_OK;
}

HRESULT OsrDropTargetWin::DragLeave() {
  if (!callback_) return E_UNEXPECTED;
  if (dropHelper_) dropHelper_->DragLeave();
  callback_->onDragLeave();
  return S_OK;
}

HRESULT OsrDropTargetWin::Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  if (!effect) return E_INVALIDARG;
  if (dropHelper_) {
    POINT point = screen;
    dropHelper_->Drop(data, &point, *effect);
  }
  cef_drag_operations_mask_t chosen =
      callback_->onDrop(mouseEvent(keyState, screen), dropEffectToDragOperation(*effect));
  *effect = dragOperationToDropEffect(chosen);
  return S_OK;
}

cef_drag_operations_mask_t OsrDropTargetWin::StartDragging(CefRefPtr<CefDragData> dragData,
                                                           cef_drag_operations_mask_t allowedOps) {
  if (!dragData) return DRAG_OPERATION_NONE;
  std::vector<FORMATETC> formats;
  std::vector<STGMEDIUM> media;
  CefString text = dragData->GetFragmentText();
  if (!text.empty()) addText(formats, media, CF_UNICODETEXT, text.ToString16());
  CefString linkUrl = dragData->GetLinkURL();
  if (dragData->IsLink() && !linkUrl.empty()) {
    addText(formats, media, mozUrlFormat(),
            linkUrl.ToString16() + u"\n" + dragData->GetLinkTitle().ToString16());
  }
  CefString html = dragData->GetFragmentHtml();
  if (!html.empty()) {
    std::string cfHtml = buildCfHtml(html.ToString(), dragData->GetFragmentBaseURL().ToString());
    addEntry(formats, media, htmlFormat(), cfHtml.c_str(), cfHtml.size() + 1);
  }
  size_t contentsSize = dragData->GetFileContents(nullptr);
  if (contentsSize > 0) {
    CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(contentsSize);
    dragData->GetFileContents(CefStreamWriter::CreateForHandler(handler.get()));
    FILEGROUPDESCRIPTORW descriptor{};
    descriptor.cItems = 1;
    descriptor.fgd[0].dwFlags = FD_LINKUI;
    std::u16string name = dragData->GetFileName().ToString16();
    size_t length = std::min<size_t>(name.size(), 259);
    std::memcpy(descriptor.fgd[0].cFileName, name.data(), length * sizeof(char16_t));
    descriptor.fgd[0].cFileName[length] = 0;
    addEntry(formats, media, fileDescriptorFormat(), &descriptor, sizeof descriptor);
    addEntry(formats, media, fileContentsFormat(), handler->GetData(),
             static_cast<size_t>(handler->GetDataSize()));
  }

  auto* dataObject = new DataObjectWin(formats.data(), media.data(), static_cast<int>(formats.size()));
  auto* dropSource = new DropSourceWin;
  // A drop back onto this view hands the page its own data, not what OLE carries.
  currentDragData_ = dragData->Clone();
  currentDragData_->ResetFileContents();
  SetDragImage(dropSource, dragData, dataObject, getWindowScaleFactor(window_));
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = DoDragDrop(dataObject, dropSource, dragOperationToDropEffect(allowedOps), &effect);
  if (hr != DRAGDROP_S_DROP) effect = DROPEFFECT_NONE;
  currentDragData_ = nullptr;
  dropSource->Release();
  dataObject->Release();
  return dropEffectToDragOperation(effect);
}

// ---- Drag image

void SetDragImage(DropSourceWin* dropSource, CefRefPtr<CefDragData> dragData, DataObjectWin* dataObject,
                  float scale) {
  if (!dragData || !dataObject) {
    LOG(ERROR) << "SetDragImage: dragData or dataObject is null";
    return;
  }
  if (!dragData->HasImage()) return;
  CefRefPtr<CefImage> image = dragData->GetImage();
  if (!image || image->IsEmpty()) return;
  int width = 0;
  int height = 0;
  HBITMAP bitmap = CreateBitmapFromCefImage(image, scale, width, height);
  if (!bitmap) {
    LOG(WARNING) << "SetDragImage: Failed to create bitmap from CEF image";
    return;
  }
  void* made = nullptr;
  HRESULT hr =
      CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper, &made);
  auto* helper = static_cast<IDragSourceHelper*>(made);
  if (FAILED(hr)) {
    LOG(WARNING) << "SetDragImage: Failed to create IDragSourceHelper, hr=0x" << hex(hr);
    helper = nullptr;
  } else {
    SHDRAGIMAGE dragImage;
    dragImage.sizeDragImage = {width, height};
    CefPoint hotspot = dragData->GetImageHotspot();
    dragImage.ptOffset = {hotspot.x, hotspot.y};
    dragImage.hbmpDragImage = bitmap;
    dragImage.crColorKey = CLR_NONE;
    hr = helper->InitializeFromBitmap(&dragImage, dataObject);
    if (FAILED(hr)) {
      LOG(WARNING) << "SetDragImage: InitializeFromBitmap failed with hr=0x" << hex(hr);
      helper->Release();
      helper = nullptr;
    } else if (dropSource) {
      dropSource->setDragSourceHelper(helper);
    } else {
      helper->Release();
    }
  }
  // The helper owns the bitmap once it took it.
  if (!helper) DeleteObject(bitmap);
}

HBITMAP CreateBitmapFromCefImage(CefRefPtr<CefImage> image, float scale, int& width, int& height) {
  if (!image || image->IsEmpty() || image->GetWidth() == 0 || image->GetHeight() == 0) return nullptr;
  int pixelWidth = 0;
  int pixelHeight = 0;
  CefRefPtr<CefBinaryValue> data = image->GetAsBitmap(scale, CEF_COLOR_TYPE_BGRA_8888,
                                                      CEF_ALPHA_TYPE_PREMULTIPLIED, pixelWidth, pixelHeight);
  const size_t expected = pixelWidth > 0 && pixelHeight > 0
                              ? static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight) * 4
                              : 0;
  // A buffer shorter than its sizes say is as unusable as none.
  if (!data || data->GetSize() == 0 || expected == 0 || data->GetSize() < expected) {
    LOG(ERROR) << "CreateBitmapFromCefImage: failed to get bitmap data";
    return nullptr;
  }
  std::vector<uint8_t> pixels(static_cast<const uint8_t*>(data->GetRawData()),
                              static_cast<const uint8_t*>(data->GetRawData()) + expected);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned alpha = pixels[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      pixels[i + c] = static_cast<uint8_t>(std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = pixelWidth;
  info.bmiHeader.biHeight = -pixelHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bitmap || !bits) {
    LOG(ERROR) << "CreateBitmapFromCefImage: failed to create DIB section, error=" << GetLastError();
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  std::memcpy(bits, pixels.data(), pixels.size());
  width = pixelWidth;
  height = pixelHeight;
  return bitmap;
}

}  // namespace cefview
