#include "platform/d3d11/src/d3d11.h"

#include <gtest/gtest.h>

namespace {

TEST(D3D11StandInTest, StagingCopiesMapForReading) {
  ID3D11Device* device = CreateStandInD3D11Device();
  ASSERT_NE(device, nullptr);
  D3D11_TEXTURE2D_DESC desc;
  desc.Width = 2;
  desc.Height = 2;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  D3D11_SUBRESOURCE_DATA data{pixels, 8, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&desc, &data, &texture), S_OK);
  D3D11_TEXTURE2D_DESC staging = desc;
  staging.Usage = D3D11_USAGE_STAGING;
  staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D* copy = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&staging, nullptr, &copy), S_OK);
  ID3D11DeviceContext* context = nullptr;
  device->GetImmediateContext(&context);
  D3D11_MAPPED_SUBRESOURCE mapped;
  EXPECT_EQ(context->Map(texture, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  context->CopyResource(copy, texture);
  ASSERT_EQ(context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(mapped.RowPitch, 8u);
  EXPECT_EQ(static_cast<uint8_t*>(mapped.pData)[15], 16);
  context->Unmap(copy, 0);
  ID3D11Device* owner = nullptr;
  texture->GetDevice(&owner);
  EXPECT_EQ(owner, device);
  owner->Release();
  context->Release();
  copy->Release();
  texture->Release();
  device->Release();
}

}  // namespace
