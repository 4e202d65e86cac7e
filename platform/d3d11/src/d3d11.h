#pragma once

// The Direct3D 11 names the graphics library calls, over CPU memory. Objects are reference
// counted like COM objects: each starts with one reference; Release frees it at zero.

#include <atomic>
#include <cstdint>
#include <vector>

using HRESULT = int32_t;
using UINT = uint32_t;
#ifndef TOVRA_HRESULT_CODES
#define TOVRA_HRESULT_CODES
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
#endif
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

enum DXGI_FORMAT : uint32_t {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_A8_UNORM = 65,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_NV12 = 103,
};

enum D3D11_USAGE : uint32_t {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3
};
enum D3D11_MAP : uint32_t { D3D11_MAP_READ = 1 };
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;

struct DXGI_SAMPLE_DESC {
  UINT Count = 1;
  UINT Quality = 0;
};

struct D3D11_TEXTURE2D_DESC {
  UINT Width = 0;
  UINT Height = 0;
  UINT MipLevels = 1;
  UINT ArraySize = 1;
  DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
  UINT BindFlags = 0;
  UINT CPUAccessFlags = 0;
  UINT MiscFlags = 0;
};

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem = nullptr;
  UINT SysMemPitch = 0;
  UINT SysMemSlicePitch = 0;
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData = nullptr;
  UINT RowPitch = 0;
  UINT DepthPitch = 0;
};

// The reference count every object carries.
class StandInUnknown {
 public:
  virtual ~StandInUnknown() = default;
  UINT AddRef() { return ++references_; }
  UINT Release() {
    const UINT left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<UINT> references_{1};
};

class ID3D11Device;
class ID3D11Resource : public StandInUnknown {};

class ID3D11Texture2D final : public ID3D11Resource {
 public:
  ID3D11Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
  ~ID3D11Texture2D() override;

  void GetDesc(D3D11_TEXTURE2D_DESC* desc) const { *desc = desc_; }
  // Adds a reference to the device for the caller.
  void GetDevice(ID3D11Device** device) const;

  // The texture's bytes: rows of RowPitch() bytes (NV12: the luma rows, then the chroma rows).
  std::vector<uint8_t>& memory() { return memory_; }
  UINT RowPitch() const;

 private:
  ID3D11Device* device_;
  D3D11_TEXTURE2D_DESC desc_;
  std::vector<uint8_t> memory_;
};

class ID3D11DeviceContext final : public StandInUnknown {
 public:
  explicit ID3D11DeviceContext(ID3D11Device* device) : device_(device) {}

  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source);
  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
              D3D11_MAPPED_SUBRESOURCE* mapped);
  void Unmap(ID3D11Resource* resource, UINT subresource);

 private:
  ID3D11Device* device_;
};

class ID3D11Device final : public StandInUnknown {
 public:
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture2D** texture);
  // Adds a reference to the immediate context for the caller.
  void GetImmediateContext(ID3D11DeviceContext** context);

 private:
  ~ID3D11Device() override;
  ID3D11DeviceContext* immediateContext_ = nullptr;
};

// The factory: a new device with one reference, or null.
ID3D11Device* CreateStandInD3D11Device();
