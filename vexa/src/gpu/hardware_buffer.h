#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/gpu_resource.h"

struct D3D11_TEXTURE2D_DESC;
class ID3D11Device;

namespace vexa {

class ColorSpace;

// Values 1 to 3 equal the colour types of the same names.
enum class HardwareBufferFormat : uint32_t {
  Unknown = 0,
  ALPHA_8 = 1,
  RGBA_8888 = 2,
  BGRA_8888 = 3,
  YUV_NV12 = 4
};

struct HardwareBufferInfo {
  int width = 0;
  int height = 0;
  HardwareBufferFormat format = HardwareBufferFormat::Unknown;
  size_t rowBytes = 0;
};

// True for a readable buffer of a supported format.
bool HardwareBufferCheck(HardwareBufferRef buffer);
void HardwareBufferRetain(HardwareBufferRef buffer);
void HardwareBufferRelease(HardwareBufferRef buffer);
// All zero for a null, unreadable or unsupported buffer; row bytes from the width.
HardwareBufferInfo HardwareBufferGetInfo(HardwareBufferRef buffer);
// Premultiplied image info for the colour formats; empty for NV12 and unknown formats.
ImageInfo HardwareBufferGetImageInfo(HardwareBufferRef buffer,
                                     std::shared_ptr<ColorSpace> colorSpace = nullptr);
// A copy of the pixels readable until the matching unlock; null for NV12 or on failure.
void* HardwareBufferLock(HardwareBufferRef buffer);
void HardwareBufferUnlock(HardwareBufferRef buffer);

// Null-safe helpers over the Direct3D 11 textures the host hands in: a reference added; whether
// the description has both sides non-zero (written to desc); the texture's device, borrowed
// (no reference kept).
void RetainD3D11Texture(ID3D11Texture2D* texture);
bool D3D11TextureHasSize(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc);
ID3D11Device* D3D11TextureDevice(ID3D11Texture2D* texture);

}  // namespace vexa
