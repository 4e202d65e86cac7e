#include "vexa/tests/gpu_test_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_view.h"

extern char** environ;

namespace vexa {
namespace {

// Set in the child process that renders cases with one llvmpipe thread: the prefix of the file
// each case writes its pixels to.
constexpr const char* kChildOutputVariable = "VEXA_GPU_CASE_OUTPUT";

std::string FailureDirectory() {
  std::string directory = std::string(TOVRA_BINARY_DIR) + "/vexa_gpu_failures";
  ::mkdir(directory.c_str(), 0755);
  return directory;
}

void WritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      row[x] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// Renders the case in a child process (this test binary, this test only) with LP_NUM_THREADS=1.
std::string ChildFile(const std::string& prefix, const std::string& name) {
  return prefix + "_" + name + ".raw";
}

std::vector<uint8_t> RenderInSingleThreadedChild(const std::string& name, size_t expectedSize) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const std::string prefix = FailureDirectory() + "/child_" + std::to_string(::getpid());
  const std::string output = ChildFile(prefix, name);
  std::remove(output.c_str());
  std::vector<std::string> environment = {"LP_NUM_THREADS=1",
                                          std::string(kChildOutputVariable) + "=" + prefix};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LP_NUM_THREADS=", 15) != 0 &&
        std::strncmp(*entry, kChildOutputVariable, 20) != 0) {
      environment.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string quiet = "--gtest_brief=1";
  char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), quiet.data(), nullptr};
  // The child's own report would only clutter this test's output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream file(output, std::ios::binary);
  std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(output.c_str());
  if (pixels.size() != expectedSize) return {};
  return pixels;
}

}  // namespace

std::vector<uint8_t> RenderGPUCase(ScopedTestContext& scope, const GPUCase& gpuCase) {
  auto* context = scope.context();
  auto proxy = RenderTargetProxy::Make(context, gpuCase.width, gpuCase.height, false, gpuCase.sampleCount);
  if (proxy == nullptr) return {};
  gpuCase.drawGPU(context, proxy);
  auto readback = SurfaceReadback::Record(
      proxy, Rect::MakeWH(static_cast<float>(gpuCase.width), static_cast<float>(gpuCase.height)));
  if (readback == nullptr) return {};
  if (readback->status(context) == ReadbackStatus::Failed) return {};
  const auto* pixels = static_cast<const uint8_t*>(readback->lockPixels(context));
  if (pixels == nullptr) return {};
  std::vector<uint8_t> result(pixels, pixels + readback->info().rowBytes() * gpuCase.height);
  readback->unlockPixels(context);
  // The direct read of the same texture must give the same bytes.
  auto direct = ReadPixelsDirect(scope, proxy->getRenderTarget()->getSampleTexture().get());
  if (direct != result) return {};
  return result;
}

std::vector<uint8_t> RenderCairoCase(const GPUCase& gpuCase, cairo_antialias_t antialias) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gpuCase.width, gpuCase.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, antialias);
  gpuCase.drawCairo(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<uint8_t> rgba(static_cast<size_t>(gpuCase.width) * gpuCase.height * 4);
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < gpuCase.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < gpuCase.width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * gpuCase.width + x) * 4];
      p[0] = static_cast<uint8_t>(row[x] >> 16);
      p[1] = static_cast<uint8_t>(row[x] >> 8);
      p[2] = static_cast<uint8_t>(row[x]);
      p[3] = static_cast<uint8_t>(row[x] >> 24);
    }
  }
  cairo_surface_destroy(surface);
  return rgba;
}

::testing::AssertionResult CheckGPUCase(const GPUCase& gpuCase) {
  ScopedTestContext scope;
  if (scope.context() == nullptr) return ::testing::AssertionFailure() << "no GPU device";
  auto gpu = RenderGPUCase(scope, gpuCase);
  const size_t size = static_cast<size_t>(gpuCase.width) * gpuCase.height * 4;
  if (gpu.size() != size) {
    return ::testing::AssertionFailure() << gpuCase.name << ": no read-back, or it differs from glReadPixels";
  }
  if (const char* prefix = std::getenv(kChildOutputVariable)) {
    std::ofstream(ChildFile(prefix, gpuCase.name), std::ios::binary)
        .write(reinterpret_cast<const char*>(gpu.data()), gpu.size());
    return ::testing::AssertionSuccess();
  }
  if (RenderGPUCase(scope, gpuCase) != gpu) {
    return ::testing::AssertionFailure() << gpuCase.name << ": a second rendering differs";
  }
  if (RenderInSingleThreadedChild(gpuCase.name, size) != gpu) {
    return ::testing::AssertionFailure() << gpuCase.name << ": the rendering with LP_NUM_THREADS=1 differs";
  }
  auto cairo = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_DEFAULT);
  auto aliased = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_NONE);
  std::vector<uint8_t> difference(size);
  double total = 0;
  int worstInside = 0;
  int worstEdge = 0;
  bool failed = false;
  // Cairo covers a pixel in part where its antialiased and aliased renderings differ.
  const size_t pixelCount = size / 4;
  std::vector<bool> edge(pixelCount);
  for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
    edge[pixel] = std::memcmp(&cairo[pixel * 4], &aliased[pixel * 4], 4) != 0;
  }
  for (int step = 0; step < gpuCase.edgeBand; ++step) {
    auto grown = edge;
    for (int y = 0; y < gpuCase.height; ++y) {
      for (int x = 0; x < gpuCase.width; ++x) {
        for (int dy = -1; dy <= 1 && !grown[y * gpuCase.width + x]; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= gpuCase.width || ny >= gpuCase.height) continue;
            if (edge[ny * gpuCase.width + nx]) {
              grown[y * gpuCase.width + x] = true;
              break;
            }
          }
        }
      }
    }
    edge = std::move(grown);
  }
  for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
    const bool partial = edge[pixel];
    for (size_t channel = 0; channel < 4; ++channel) {
      const size_t i = pixel * 4 + channel;
      const int delta = std::abs(int{gpu[i]} - int{cairo[i]});
      total += delta;
      difference[i] = channel == 3 ? 255 : static_cast<uint8_t>(std::min(255, delta * 8));
      if (partial) {
        worstEdge = std::max(worstEdge, delta);
        failed = failed || delta > gpuCase.edgeTolerance;
      } else {
        worstInside = std::max(worstInside, delta);
        failed = failed || delta > gpuCase.insideTolerance;
      }
    }
  }
  const double mean = total / static_cast<double>(size);
  failed = failed || mean > 6.0;
  if (!failed) return ::testing::AssertionSuccess();
  const std::string base = FailureDirectory() + "/" + gpuCase.name;
  WritePNG(base + "_gpu.png", gpu, gpuCase.width, gpuCase.height);
  WritePNG(base + "_cairo.png", cairo, gpuCase.width, gpuCase.height);
  WritePNG(base + "_diff.png", difference, gpuCase.width, gpuCase.height);
  return ::testing::AssertionFailure()
         << gpuCase.name << ": differs from cairo (worst inside " << worstInside << "/255, worst on edges "
         << worstEdge << "/255, mean " << mean << "/255); images in " << base << "_{gpu,cairo,diff}.png";
}

}  // namespace vexa
