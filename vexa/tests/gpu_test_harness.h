#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {

// One scene drawn by the GPU and by cairo. The GPU side records its work into a render target of
// the context (flushed and read back by the harness); the cairo side draws the same scene into
// an ARGB32 surface of the same size, with the antialiasing the harness has set.
struct GPUCase {
  std::string name;
  int width = 64;
  int height = 64;
  int sampleCount = 1;
  std::function<void(Context*, const std::shared_ptr<RenderTargetProxy>&)> drawGPU;
  std::function<void(cairo_t*)> drawCairo;
  // Pixels this close (in pixels, 8-neighbourhood steps) to one cairo covers in part count as
  // edge pixels too: curved edges whose anti-aliasing ramp is a distance estimate rather than an
  // exact area reach a little further than cairo's.
  int edgeBand = 0;
  // The largest difference allowed on edge pixels; 255 for aliased renderings, whose edge pixels
  // follow another sampling rule than cairo's.
  int edgeTolerance = 48;
  // The largest difference allowed elsewhere. Cairo resolves coverage in fifteenths of a pixel
  // vertically, so a rendering of exact area coverage may keep slivers cairo drops.
  int insideTolerance = 2;
};

// Renders the case and checks it: the read-back by the product path (transfer task, fence,
// SurfaceReadback) equals a direct glReadPixels byte for byte; a second rendering, and one made
// with a single llvmpipe thread in a child process, are byte-identical; and the pixels match
// cairo per channel within 2/255, or 48/255 where cairo covers a pixel in part, with a mean
// difference of at most 6/255. On a mismatch the GPU, cairo and difference images are written
// as PNGs and named in the failure.
::testing::AssertionResult CheckGPUCase(const GPUCase& gpuCase);

// The pixels of a case as the GPU renders them (premultiplied RGBA rows, top row first).
std::vector<uint8_t> RenderGPUCase(ScopedTestContext& scope, const GPUCase& gpuCase);

// Premultiplied RGBA rows of cairo's rendering of the case.
std::vector<uint8_t> RenderCairoCase(const GPUCase& gpuCase, cairo_antialias_t antialias);

}  // namespace vexa
