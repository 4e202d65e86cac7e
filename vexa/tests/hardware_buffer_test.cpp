#include "vexa/src/gpu/hardware_buffer.h"

#include <gtest/gtest.h>

#include "platform/d3d11/src/d3d11.h"

namespace vexa {
namespace {

// A texture of the stand-in Direct3D device, released with the test.
class D3DTexture {
 public:
  D3DTexture(UINT width, UINT height, DXGI_FORMAT format) : device_(CreateStandInD3D11Device()) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    device_->CreateTexture2D(&desc, nullptr, &texture_);
    if (texture_ != nullptr) {
      for (size_t i = 0; i < texture_->memory().size(); ++i) texture_->memory()[i] = static_cast<uint8_t>(i);
    }
  }
  ~D3DTexture() {
    if (texture_ != nullptr) texture_->Release();
    device_->Release();
  }
  ID3D11Texture2D* get() const { return texture_; }

 private:
  ID3D11Device* device_;
  ID3D11Texture2D* texture_ = nullptr;
};

TEST(HardwareBufferTest, FormatsInfoAndImageInfo) {
  struct Case {
    DXGI_FORMAT format;
    bool supported;
    HardwareBufferFormat expected;
    size_t rowBytes;
    bool hasImageInfo;
  };
  const Case cases[] = {
      {DXGI_FORMAT_A8_UNORM, true, HardwareBufferFormat::ALPHA_8, 6, true},
      {DXGI_FORMAT_R8G8B8A8_UNORM, true, HardwareBufferFormat::RGBA_8888, 24, true},
      {DXGI_FORMAT_B8G8R8A8_UNORM, true, HardwareBufferFormat::BGRA_8888, 24, true},
      {DXGI_FORMAT_NV12, true, HardwareBufferFormat::YUV_NV12, 6, false},
      {DXGI_FORMAT_R16G16B16A16_FLOAT, false, HardwareBufferFormat::Unknown, 0, false},
  };
  for (const auto& c : cases) {
    D3DTexture texture(6, 4, c.format);
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(HardwareBufferCheck(texture.get()), c.supported);
    auto info = HardwareBufferGetInfo(texture.get());
    EXPECT_EQ(info.format, c.expected);
    EXPECT_EQ(info.rowBytes, c.rowBytes);
    EXPECT_EQ(info.width, c.supported ? 6 : 0);
    EXPECT_EQ(HardwareBufferGetImageInfo(texture.get()).isEmpty(), !c.hasImageInfo);
  }
  EXPECT_FALSE(HardwareBufferCheck(nullptr));
  EXPECT_EQ(HardwareBufferGetInfo(nullptr).format, HardwareBufferFormat::Unknown);
}

TEST(HardwareBufferTest, LockReadsACopyUntilUnlock) {
  D3DTexture texture(4, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
  auto* pixels = static_cast<uint8_t*>(HardwareBufferLock(texture.get()));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[17], 17);
  // The copy does not follow later changes of the buffer.
  texture.get()->memory()[17] = 0;
  EXPECT_EQ(pixels[17], 17);
  HardwareBufferUnlock(texture.get());
  HardwareBufferUnlock(texture.get());
  D3DTexture nv12(4, 2, DXGI_FORMAT_NV12);
  EXPECT_EQ(HardwareBufferLock(nv12.get()), nullptr);
  EXPECT_EQ(HardwareBufferLock(nullptr), nullptr);
  HardwareBufferRetain(texture.get());
  HardwareBufferRelease(texture.get());
}

TEST(HardwareBufferTest, D3D11TextureHelpers) {
  D3DTexture texture(3, 5, DXGI_FORMAT_R8G8B8A8_UNORM);
  D3D11_TEXTURE2D_DESC desc;
  EXPECT_TRUE(D3D11TextureHasSize(texture.get(), &desc));
  EXPECT_EQ(desc.Height, 5u);
  EXPECT_FALSE(D3D11TextureHasSize(texture.get(), nullptr));
  EXPECT_FALSE(D3D11TextureHasSize(nullptr, &desc));
  ID3D11Device* device = D3D11TextureDevice(texture.get());
  ASSERT_NE(device, nullptr);
  // Borrowed: asking twice gives the same device without piling up references.
  EXPECT_EQ(D3D11TextureDevice(texture.get()), device);
  EXPECT_EQ(D3D11TextureDevice(nullptr), nullptr);
  RetainD3D11Texture(texture.get());
  RetainD3D11Texture(nullptr);
  EXPECT_EQ(texture.get()->Release(), 1u);
}

}  // namespace
}  // namespace vexa
