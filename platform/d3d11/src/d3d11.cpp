#include "platform/d3d11/src/d3d11.h"

#include <cstring>
#include <new>

namespace {

UINT BytesPerPixel(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_A8_UNORM:
    case DXGI_FORMAT_NV12:
      return 1;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
      return 4;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      return 8;
    default:
      return 0;
  }
}

size_t MemorySize(const D3D11_TEXTURE2D_DESC& desc) {
  const size_t rows = desc.Format == DXGI_FORMAT_NV12 ? desc.Height + (desc.Height + 1) / 2 : desc.Height;
  return static_cast<size_t>(desc.Width) * BytesPerPixel(desc.Format) * rows;
}

}  // namespace

ID3D11Texture2D::ID3D11Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc)
    : device_(device), desc_(desc), memory_(MemorySize(desc)) {
  device_->AddRef();
}

ID3D11Texture2D::~ID3D11Texture2D() {
  device_->Release();
}

void ID3D11Texture2D::GetDevice(ID3D11Device** device) const {
  device_->AddRef();
  *device = device_;
}

UINT ID3D11Texture2D::RowPitch() const {
  return desc_.Width * BytesPerPixel(desc_.Format);
}

void ID3D11DeviceContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  auto* to = static_cast<ID3D11Texture2D*>(destination);
  auto* from = static_cast<ID3D11Texture2D*>(source);
  if (to->memory().size() == from->memory().size()) to->memory() = from->memory();
}

HRESULT ID3D11DeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                                 D3D11_MAPPED_SUBRESOURCE* mapped) {
  auto* texture = static_cast<ID3D11Texture2D*>(resource);
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  if (subresource != 0 || type != D3D11_MAP_READ || desc.Usage != D3D11_USAGE_STAGING ||
      !(desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) {
    return E_INVALIDARG;
  }
  mapped->pData = texture->memory().data();
  mapped->RowPitch = texture->RowPitch();
  mapped->DepthPitch = static_cast<UINT>(texture->memory().size());
  return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Resource*, UINT) {}

ID3D11Device::~ID3D11Device() {
  if (immediateContext_ != nullptr) immediateContext_->Release();
}

HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                      const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture2D** texture) {
  if (desc == nullptr || texture == nullptr || desc->Width == 0 || desc->Height == 0 ||
      BytesPerPixel(desc->Format) == 0) {
    return E_INVALIDARG;
  }
  auto* made = new (std::nothrow) ID3D11Texture2D(this, *desc);
  if (made == nullptr) return E_OUTOFMEMORY;
  if (initialData != nullptr && initialData->pSysMem != nullptr) {
    const UINT pitch = made->RowPitch();
    const UINT sourcePitch = initialData->SysMemPitch != 0 ? initialData->SysMemPitch : pitch;
    const size_t rows = made->memory().size() / pitch;
    for (size_t row = 0; row < rows; ++row) {
      std::memcpy(made->memory().data() + row * pitch,
                  static_cast<const uint8_t*>(initialData->pSysMem) + row * sourcePitch, pitch);
    }
  }
  *texture = made;
  return S_OK;
}

void ID3D11Device::GetImmediateContext(ID3D11DeviceContext** context) {
  if (immediateContext_ == nullptr) immediateContext_ = new ID3D11DeviceContext(this);
  immediateContext_->AddRef();
  *context = immediateContext_;
}

ID3D11Device* CreateStandInD3D11Device() {
  return new (std::nothrow) ID3D11Device();
}
