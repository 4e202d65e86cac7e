#include <GLES3/gl32.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/blend_mode_glsl.h"
#include "vexa/src/gpu/compose_fragment_processor.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/src/gpu/opengl/gl_state.h"
#include "vexa/src/gpu/porter_duff_xfer_processor.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

extern char** environ;

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Set in the child process that runs the blend table without framebuffer fetch: where it writes
// its pixels.
constexpr const char* kNoFetchOutput = "VEXA_BLEND_NO_FETCH_OUTPUT";

// The EGL getter with "GL_EXT_shader_framebuffer_fetch" taken out of the extension list.
decltype(&::glGetStringi) gRealGetStringi = nullptr;
const GLubyte* HidingGetStringi(GLenum name, GLuint index) {
  const GLubyte* value = gRealGetStringi(name, index);
  if (name == GL_EXTENSIONS && value != nullptr &&
      std::strcmp(reinterpret_cast<const char*>(value), "GL_EXT_shader_framebuffer_fetch") == 0) {
    return reinterpret_cast<const GLubyte*>("GL_VEXA_hidden_extension");
  }
  return value;
}
class HidingGetter final : public GLProcGetter {
 public:
  HidingGetter() : inner_(MakeEGLProcGetter()) {}
  void* getProcAddress(const char* name) const override {
    if (std::strcmp(name, "glGetStringi") == 0) {
      gRealGetStringi = reinterpret_cast<decltype(gRealGetStringi)>(inner_->getProcAddress(name));
      return reinterpret_cast<void*>(&HidingGetStringi);
    }
    return inner_->getProcAddress(name);
  }

 private:
  std::unique_ptr<GLProcGetter> inner_;
};

// The table: one 8 x 8 cell per mode (columns) and per source kind (rows: opaque, translucent,
// each without and with coverage 0.6). The destination has four quadrants per cell (clear,
// opaque, and two translucent colours); the source covers the cell but its one-pixel border.
constexpr int kCell = 8;
constexpr int kModes = 30;
constexpr int kRows = 4;
constexpr int kWidth = kCell * kModes;
constexpr int kHeight = kCell * kRows;
constexpr float kCoverage = 0.6f;
constexpr uint8_t kQuadrants[4][4] = {
    {0, 0, 0, 0}, {200, 40, 60, 255}, {30, 90, 120, 128}, {100, 100, 20, 160}};
// Premultiplied.
constexpr float kSources[2][4] = {{0.9f, 0.5f, 0.1f, 1.0f}, {0.12f, 0.42f, 0.24f, 0.6f}};

std::vector<uint8_t> DestinationPixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int quadrant = ((y % kCell) >= kCell / 2 ? 2 : 0) + ((x % kCell) >= kCell / 2 ? 1 : 0);
      std::memcpy(&pixels[(static_cast<size_t>(y) * kWidth + x) * 4], kQuadrants[quadrant], 4);
    }
  }
  return pixels;
}

Rect CellInterior(int mode, int row) {
  return Rect::MakeXYWH(static_cast<float>(mode * kCell + 1), static_cast<float>(row * kCell + 1), kCell - 2,
                        kCell - 2);
}

void DrawQuad(RenderPass* renderPass, GPU* gpu, const Rect& rect) {
  const float vertices[] = {rect.left, rect.top,    0, rect.right, rect.top,    0,
                            rect.left, rect.bottom, 0, rect.right, rect.bottom, 0};
  auto buffer = gpu->createBuffer(sizeof(vertices), GPUBufferUsage::VERTEX);
  gpu->queue()->writeBuffer(buffer, 0, vertices, sizeof(vertices));
  renderPass->setVertexBuffer(0, buffer);
  renderPass->draw(PrimitiveType::TriangleStrip, 4);
}

// Draws the destination, then every cell of the table as the recording code would: fixed-function
// blending where the formula allows, otherwise the Porter-Duff xfer processor reading the
// framebuffer, or a copy of the cell when the GPU cannot read it.
class BlendTableTask final : public RenderTask {
 public:
  BlendTableTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> target)
      : RenderTask(allocator), target_(std::move(target)) {}

  void execute(CommandEncoder* encoder) override {
    auto renderTarget = target_->getRenderTarget();
    auto* gpu = encoder->gpu();
    auto* context = renderTarget->getContext();
    ProcessorArena arena;
    auto dstTexture = MakeRGBATexture(context, kWidth, kHeight, DestinationPixels());
    auto copyTexture = gpu->createTexture(TextureDescriptor(kCell, kCell, PixelFormat::RGBA_8888));
    auto copyView = std::make_shared<TextureView>(copyTexture, ImageOrigin::TopLeft);
    const bool fetch = context->shaderCaps()->frameBufferFetchSupport;

    auto runPass = [&](LoadAction load, const GeometryProcessor* geometry,
                       std::vector<const FragmentProcessor*> processors, const XferProcessor* xfer,
                       BlendMode mode, const Rect& rect) {
      ProgramInfo info(renderTarget.get(), geometry, std::move(processors), 0, xfer, mode);
      auto program = info.getProgram();
      ASSERT_NE(program, nullptr) << BlendModeName(mode);
      RenderPassDescriptor pass;
      pass.colorAttachments = {{renderTarget->getRenderTexture(), load, StoreAction::Store, PMColor{}}};
      auto renderPass = encoder->beginRenderPass(pass);
      renderPass->setPipeline(program->getPipeline());
      ASSERT_TRUE(info.setUniformsAndSamplers(renderPass.get(), program.get()));
      DrawQuad(renderPass.get(), gpu, rect);
      renderPass->end();
    };

    SolidGeometryProcessor white({1, 1, 1, 1});
    // Coverage processors: the destination texture, then none.
    auto* destination =
        arena.make<TextureFragmentProcessor>(dstTexture, Matrix::MakeScale(1.0f / kWidth, 1.0f / kHeight));
    runPass(LoadAction::Clear, &white, {destination}, nullptr, BlendMode::Src, Rect::MakeWH(kWidth, kHeight));

    std::vector<std::unique_ptr<SolidGeometryProcessor>> sources;
    for (const auto& source : kSources) {
      sources.push_back(
          std::make_unique<SolidGeometryProcessor>(Color{source[0], source[1], source[2], source[3]}));
    }
    for (int mode = 0; mode < kModes; ++mode) {
      for (int row = 0; row < kRows; ++row) {
        const auto blendMode = static_cast<BlendMode>(mode);
        const bool hasCoverage = row % 2 == 1;
        const auto rect = CellInterior(mode, row);
        std::vector<const FragmentProcessor*> processors;
        if (hasCoverage) {
          processors.push_back(arena.make<ConstColorProcessor>(
              Color{kCoverage, kCoverage, kCoverage, kCoverage}, ConstColorProcessor::InputMode::Ignore));
        }
        const XferProcessor* xfer = nullptr;
        if (BlendModeNeedsDstColor(blendMode, hasCoverage)) {
          DstTextureInfo dstInfo;
          if (!fetch) {
            encoder->copyTextureToTexture(renderTarget->getRenderTexture(), rect, copyTexture, {0, 0});
            dstInfo.textureProxy = std::make_shared<FixedTextureProxy>(copyView);
            dstInfo.offset = {rect.left, rect.top};
          }
          xfer = arena.make<PorterDuffXferProcessor>(blendMode, std::move(dstInfo));
        }
        runPass(LoadAction::Load, sources[row / 2].get(), std::move(processors), xfer, blendMode, rect);
      }
    }
  }

 private:
  std::shared_ptr<RenderTargetProxy> target_;
};

cairo_operator_t CairoOperator(BlendMode mode) {
  static constexpr cairo_operator_t kOperators[kModes] = {
      CAIRO_OPERATOR_CLEAR,
      CAIRO_OPERATOR_SOURCE,
      CAIRO_OPERATOR_DEST,
      CAIRO_OPERATOR_OVER,
      CAIRO_OPERATOR_DEST_OVER,
      CAIRO_OPERATOR_IN,
      CAIRO_OPERATOR_DEST_IN,
      CAIRO_OPERATOR_OUT,
      CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_ATOP,
      CAIRO_OPERATOR_DEST_ATOP,
      CAIRO_OPERATOR_XOR,
      CAIRO_OPERATOR_ADD,
      CAIRO_OPERATOR_OVER,  // Modulate: computed in double below
      CAIRO_OPERATOR_SCREEN,
      CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_DARKEN,
      CAIRO_OPERATOR_LIGHTEN,
      CAIRO_OPERATOR_COLOR_DODGE,
      CAIRO_OPERATOR_COLOR_BURN,
      CAIRO_OPERATOR_HARD_LIGHT,
      CAIRO_OPERATOR_SOFT_LIGHT,
      CAIRO_OPERATOR_DIFFERENCE,
      CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_MULTIPLY,
      CAIRO_OPERATOR_HSL_HUE,
      CAIRO_OPERATOR_HSL_SATURATION,
      CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY,
      CAIRO_OPERATOR_OVER,  // PlusDarker: in double
  };
  return kOperators[static_cast<int>(mode)];
}

// Cells whose result cairo does not define the same way: Modulate and PlusDarker, which it
// lacks, and PlusLighter under partial coverage, where the fixed-function formula saturates
// src * coverage + dst instead of mixing the saturated sum by coverage.
bool UsesReference(BlendMode mode, double coverage) {
  return mode == BlendMode::Modulate || mode == BlendMode::PlusDarker ||
         (mode == BlendMode::PlusLighter && coverage < 1);
}

// Those cells in double from the formulas (premultiplied colours).
void ReferenceBlend(BlendMode mode, const double s[4], const double d[4], double coverage, double out[4]) {
  if (mode == BlendMode::PlusLighter) {
    for (int i = 0; i < 4; ++i) out[i] = std::min(1.0, coverage * s[i] + d[i]);
    return;
  }
  double blended[4];
  if (mode == BlendMode::Modulate) {
    for (int i = 0; i < 4; ++i) blended[i] = s[i] * d[i];
  } else {
    blended[3] = s[3] + (1 - s[3]) * d[3];
    for (int i = 0; i < 3; ++i) {
      blended[i] = std::clamp(1 + s[i] + d[i] - d[3] - s[3], 0.0, 1.0) * (blended[3] > 0 ? 1.0 : 0.0);
    }
  }
  for (int i = 0; i < 4; ++i) out[i] = coverage * blended[i] + (1 - coverage) * d[i];
}

void DrawCairoTable(cairo_t* cr) {
  auto destination = DestinationPixels();
  auto* image = CairoImage(destination, kWidth, kHeight);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);

  for (int mode = 0; mode < kModes; ++mode) {
    const auto blendMode = static_cast<BlendMode>(mode);
    for (int row = 0; row < kRows; ++row) {
      const auto rect = CellInterior(mode, row);
      const float* source = kSources[row / 2];
      const double coverage = row % 2 == 1 ? kCoverage : 1.0;
      if (UsesReference(blendMode, coverage)) {
        auto* target = cairo_get_target(cr);
        cairo_surface_flush(target);
        auto* pixels = cairo_image_surface_get_data(target);
        const int targetStride = cairo_image_surface_get_stride(target);
        for (int y = static_cast<int>(rect.top); y < static_cast<int>(rect.bottom); ++y) {
          for (int x = static_cast<int>(rect.left); x < static_cast<int>(rect.right); ++x) {
            auto& pixel = reinterpret_cast<uint32_t*>(pixels + y * targetStride)[x];
            const double d[4] = {((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
                                 (pixel & 0xFF) / 255.0, (pixel >> 24) / 255.0};
            const double s[4] = {source[0], source[1], source[2], source[3]};
            double blended[4];
            ReferenceBlend(blendMode, s, d, coverage, blended);
            uint32_t channels[4];
            for (int i = 0; i < 4; ++i) {
              channels[i] = static_cast<uint32_t>(std::lround(std::clamp(blended[i], 0.0, 1.0) * 255));
            }
            pixel = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
          }
        }
        cairo_surface_mark_dirty(target);
        continue;
      }
      // The blend of the whole cell in a group, then laid over the destination by coverage
      // through the clip, which is how the GPU folds coverage in.
      cairo_save(cr);
      cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
      cairo_clip(cr);
      cairo_push_group(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_set_operator(cr, CairoOperator(blendMode));
      const double alpha = source[3];
      cairo_set_source_rgba(cr, source[0] / alpha, source[1] / alpha, source[2] / alpha, alpha);
      cairo_paint(cr);
      cairo_pop_group_to_source(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint_with_alpha(cr, coverage);
      cairo_restore(cr);
    }
  }
  cairo_surface_destroy(image);
}

GPUCase BlendTableCase() {
  GPUCase gpuCase;
  gpuCase.name = "blend_table";
  gpuCase.width = kWidth;
  gpuCase.height = kHeight;
  gpuCase.drawGPU = [](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto* buffer = context->drawingManager()->getDrawingBuffer();
    buffer->addRenderTask(buffer->make<BlendTableTask>(buffer->drawingAllocator(), target));
  };
  gpuCase.drawCairo = DrawCairoTable;
  return gpuCase;
}

// Runs this test again in a child process whose GL hides framebuffer fetch; its pixels, or
// empty when it failed.
std::vector<uint8_t> RenderWithoutFramebufferFetch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string output =
      std::string(TOVRA_BINARY_DIR) + "/blend_no_fetch_" + std::to_string(::getpid()) + ".raw";
  std::string self = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string variable = std::string(kNoFetchOutput) + "=" + output;
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream file(output, std::ios::binary);
  std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(output.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return pixels;
}

TEST(BlendTest, AllModesMatchCairoWithAndWithoutFramebufferFetch) {
  const char* noFetchOutput = std::getenv(kNoFetchOutput);
  if (noFetchOutput != nullptr) {
    // The child: every device of this process is made over the hiding getter.
    GLProcGetter::SetFactory(
        []() -> std::unique_ptr<GLProcGetter> { return std::make_unique<HidingGetter>(); });
  }
  {
    ScopedTestContext scope;
    ASSERT_NE(scope.context(), nullptr);
    ASSERT_EQ(scope.context()->shaderCaps()->frameBufferFetchSupport, noFetchOutput == nullptr);
    // Tests sharing this context may have changed GL state behind its cache.
    scope.gpu()->state()->reset();
  }
  const auto gpuCase = BlendTableCase();
  EXPECT_TRUE(CheckGPUCase(gpuCase));
  // In the harness's own single-threaded child, rendering the case was all there was to do.
  if (std::getenv("VEXA_GPU_CASE_OUTPUT") != nullptr) return;
  std::vector<uint8_t> pixels;
  {
    ScopedTestContext scope;
    pixels = RenderGPUCase(scope, gpuCase);
  }
  if (noFetchOutput != nullptr) {
    std::ofstream(noFetchOutput, std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return;
  }
  const auto copied = RenderWithoutFramebufferFetch();
  ASSERT_EQ(copied.size(), pixels.size()) << "the run without framebuffer fetch failed";
  int largest = 0;
  for (size_t i = 0; i < pixels.size(); ++i) largest = std::max(largest, std::abs(pixels[i] - copied[i]));
  EXPECT_LE(largest, 1);
}

// Two non-separable modes in one program: each helper function is defined once and the shader
// compiles.
TEST(BlendTest, NonSeparableHelpersAreDefinedOncePerShader) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto target = RenderTarget::Make(context, 8, 8);
  ProcessorArena arena;
  auto makeColor = [&](float value) {
    return arena.makeChild<ConstColorProcessor>(Color{value, value, value, 1},
                                                ConstColorProcessor::InputMode::Ignore);
  };
  auto* hue =
      XfermodeFragmentProcessor::Make(arena.allocator(), makeColor(0.2f), makeColor(0.7f), BlendMode::Hue);
  auto* color = XfermodeFragmentProcessor::MakeFromSrcProcessor(arena.allocator(), makeColor(0.4f),
                                                                BlendMode::Luminosity);
  auto* both = arena.adopt(ComposeFragmentProcessor::Make(arena.allocator(), hue, color));
  SolidGeometryProcessor geometry({1, 1, 1, 1});
  auto* xfer = arena.make<PorterDuffXferProcessor>(BlendMode::Saturation, DstTextureInfo{});
  ProgramInfo info(target.get(), &geometry, {both}, 1, xfer, BlendMode::Saturation);
  GLSLProgramBuilder builder(context, &info);
  ASSERT_TRUE(builder.emitProcessors());
  const auto fragment = builder.finalizeShaders().second;
  for (const char* function : {"float saturation(", "vec3 set_saturation_helper(", "vec3 set_saturation(",
                               "float luminance(", "vec3 set_luminance("}) {
    const auto first = fragment.find(function);
    ASSERT_NE(first, std::string::npos) << function;
    EXPECT_EQ(fragment.find(function, first + 1), std::string::npos) << function;
  }
  CaptureStderr();
  EXPECT_NE(info.getProgram(), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(BlendTest, FormulaQueries) {
  struct Case {
    BlendMode mode;
    SourceKind kind;
    bool overwrites;
  };
  const Case overwrites[] = {
      {BlendMode::SrcOver, SourceKind::Opaque, true},
      {BlendMode::SrcOver, SourceKind::Unknown, false},
      {BlendMode::Src, SourceKind::Unknown, true},
      {BlendMode::Clear, SourceKind::Opaque, false},
      {BlendMode::DstIn, SourceKind::TransparentBlack, false},
      {BlendMode::Modulate, SourceKind::TransparentBlack, false},
      {BlendMode::DstOut, SourceKind::Transparent, false},
      {BlendMode::Multiply, SourceKind::Opaque, false},
  };
  for (const auto& c : overwrites) {
    EXPECT_EQ(BlendModeOverwritesDst(c.mode, c.kind), c.overwrites) << BlendModeName(c.mode);
  }
  struct NeedsCase {
    BlendMode mode;
    bool withoutCoverage;
    bool withCoverage;
  };
  const NeedsCase needs[] = {
      {BlendMode::SrcOver, false, false},  {BlendMode::Src, false, true},
      {BlendMode::Clear, true, true},      {BlendMode::DstIn, false, true},
      {BlendMode::Screen, false, false},   {BlendMode::PlusLighter, false, false},
      {BlendMode::Modulate, false, true},  {BlendMode::DstATop, false, true},
      {BlendMode::Dst, true, true},        {BlendMode::Overlay, true, true},
      {BlendMode::PlusDarker, true, true},
  };
  for (const auto& c : needs) {
    EXPECT_EQ(BlendModeNeedsDstColor(c.mode, false), c.withoutCoverage) << BlendModeName(c.mode);
    EXPECT_EQ(BlendModeNeedsDstColor(c.mode, true), c.withCoverage) << BlendModeName(c.mode);
  }
}

}  // namespace
}  // namespace vexa
