#include "platform/win/src/dwm.h"

#include <cstring>
#include <mutex>

#include "platform/win/src/window_system.h"

namespace {

struct Recorder {
  std::mutex mutex;
  std::vector<platform::DwmCall> calls;
  bool failing = false;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

bool record(platform::DwmCall call) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  call.succeeded = !r.failing;
  r.calls.push_back(std::move(call));
  return !r.failing;
}

std::vector<uint8_t> bytesOf(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins) {
  if (!IsWindow(window)) return E_HANDLE;
  if (!margins) return E_INVALIDARG;
  platform::DwmCall call;
  call.kind = platform::DwmCall::Kind::kExtendFrame;
  call.window = window;
  call.margins = *margins;
  return record(std::move(call)) ? S_OK : E_FAIL;
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  if (!IsWindow(window)) return E_HANDLE;
  if (!value || size == 0) return E_INVALIDARG;
  platform::DwmCall call;
  call.kind = platform::DwmCall::Kind::kSetAttribute;
  call.window = window;
  call.attribute = attribute;
  call.value = bytesOf(value, size);
  return record(std::move(call)) ? S_OK : E_FAIL;
}

BOOL SetWindowCompositionAttribute(HWND window, WINDOWCOMPOSITIONATTRIBDATA* data) {
  if (!IsWindow(window) || !data || !data->pvData) return FALSE;
  platform::DwmCall call;
  call.kind = platform::DwmCall::Kind::kComposition;
  call.window = window;
  call.attribute = data->Attrib;
  call.value = bytesOf(data->pvData, data->cbData);
  return record(std::move(call)) ? TRUE : FALSE;
}

namespace platform {

std::vector<DwmCall> dwmCalls() {
  std::lock_guard<std::mutex> lock(recorder().mutex);
  return recorder().calls;
}

void clearDwmCalls() {
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().calls.clear();
}

void setDwmFailing(bool failing) {
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().failing = failing;
}

}  // namespace platform
