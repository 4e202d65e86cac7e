#include "vexa/src/gpu/hardware_buffer.h"

#include <mutex>
#include <unordered_map>

#include "platform/d3d11/src/d3d11.h"

namespace vexa {
namespace {

struct LockEntry {
  ID3D11Texture2D* staging = nullptr;
  ID3D11DeviceContext* context = nullptr;
};

std::mutex& LockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<HardwareBufferRef, LockEntry>& LockTable() {
  static std::unordered_map<HardwareBufferRef, LockEntry> table;
  return table;
}

HardwareBufferFormat FormatOf(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_A8_UNORM:
      return HardwareBufferFormat::ALPHA_8;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
      return HardwareBufferFormat::RGBA_8888;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
      return HardwareBufferFormat::BGRA_8888;
    case DXGI_FORMAT_NV12:
      return HardwareBufferFormat::YUV_NV12;
    default:
      return HardwareBufferFormat::Unknown;
  }
}

bool ReadDesc(HardwareBufferRef buffer, D3D11_TEXTURE2D_DESC* desc) {
  if (buffer == nullptr) return false;
  buffer->GetDesc(desc);
  return desc->Width != 0 && desc->Height != 0;
}

}  // namespace

bool HardwareBufferCheck(HardwareBufferRef buffer) {
  D3D11_TEXTURE2D_DESC desc;
  return ReadDesc(buffer, &desc) && FormatOf(desc.Format) != HardwareBufferFormat::Unknown;
}

void HardwareBufferRetain(HardwareBufferRef buffer) {
  if (buffer != nullptr) buffer->AddRef();
}

void HardwareBufferRelease(HardwareBufferRef buffer) {
  if (buffer != nullptr) buffer->Release();
}

HardwareBufferInfo HardwareBufferGetInfo(HardwareBufferRef buffer) {
  D3D11_TEXTURE2D_DESC desc;
  if (!ReadDesc(buffer, &desc)) return {};
  const auto format = FormatOf(desc.Format);
  if (format == HardwareBufferFormat::Unknown) return {};
  HardwareBufferInfo info;
  info.width = static_cast<int>(desc.Width);
  info.height = static_cast<int>(desc.Height);
  info.format = format;
  const bool fourBytes =
      format == HardwareBufferFormat::RGBA_8888 || format == HardwareBufferFormat::BGRA_8888;
  info.rowBytes = static_cast<size_t>(desc.Width) * (fourBytes ? 4 : 1);
  return info;
}

ImageInfo HardwareBufferGetImageInfo(HardwareBufferRef buffer, std::shared_ptr<ColorSpace> colorSpace) {
  auto info = HardwareBufferGetInfo(buffer);
  if (info.format == HardwareBufferFormat::Unknown || info.format == HardwareBufferFormat::YUV_NV12)
    return {};
  return ImageInfo::Make(info.width, info.height, static_cast<ColorType>(info.format),
                         AlphaType::Premultiplied, info.rowBytes, std::move(colorSpace));
}

void* HardwareBufferLock(HardwareBufferRef buffer) {
  D3D11_TEXTURE2D_DESC desc;
  if (!ReadDesc(buffer, &desc) || desc.Format == DXGI_FORMAT_NV12) return nullptr;
  ID3D11Device* device = nullptr;
  buffer->GetDevice(&device);
  if (device == nullptr) return nullptr;
  // The texture keeps its device alive; the reference GetDevice added is not kept.
  device->Release();
  ID3D11DeviceContext* context = nullptr;
  device->GetImmediateContext(&context);
  if (context == nullptr) return nullptr;
  D3D11_TEXTURE2D_DESC stagingDesc;
  stagingDesc.Width = desc.Width;
  stagingDesc.Height = desc.Height;
  stagingDesc.MipLevels = 1;
  stagingDesc.ArraySize = 1;
  stagingDesc.Format = desc.Format;
  stagingDesc.SampleDesc = {1, 0};
  stagingDesc.Usage = D3D11_USAGE_STAGING;
  stagingDesc.BindFlags = 0;
  stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  stagingDesc.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  if (device->CreateTexture2D(&stagingDesc, nullptr, &staging) != S_OK || staging == nullptr) {
    context->Release();
    return nullptr;
  }
  context->CopyResource(staging, buffer);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) != S_OK || mapped.pData == nullptr) {
    staging->Release();
    context->Release();
    return nullptr;
  }
  std::lock_guard lock(LockMutex());
  LockTable()[buffer] = {staging, context};
  return mapped.pData;
}

void HardwareBufferUnlock(HardwareBufferRef buffer) {
  if (buffer == nullptr) return;
  LockEntry entry;
  {
    std::lock_guard lock(LockMutex());
    auto found = LockTable().find(buffer);
    if (found == LockTable().end()) return;
    entry = found->second;
    LockTable().erase(found);
  }
  entry.context->Unmap(entry.staging, 0);
  entry.staging->Release();
  entry.context->Release();
}

void RetainD3D11Texture(ID3D11Texture2D* texture) {
  if (texture != nullptr) texture->AddRef();
}

bool D3D11TextureHasSize(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc) {
  if (texture == nullptr || desc == nullptr) return false;
  texture->GetDesc(desc);
  return desc->Width != 0 && desc->Height != 0;
}

ID3D11Device* D3D11TextureDevice(ID3D11Texture2D* texture) {
  if (texture == nullptr) return nullptr;
  ID3D11Device* device = nullptr;
  texture->GetDevice(&device);
  if (device != nullptr) device->Release();
  return device;
}

}  // namespace vexa
