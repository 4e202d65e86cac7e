#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/uniform_data.h"
#include "vexa/src/gpu/xfer_processor.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// ---------------------------------------------------------------------------------------------
// Processors used by the tests.

// Its child's output times a "Scale" uniform.
class ScaleFragmentProcessor final : public FragmentProcessor {
 public:
  ScaleFragmentProcessor(FragmentProcessor* child, float scale)
      : FragmentProcessor(ProcessorClassID<ScaleFragmentProcessor>()), scale_(scale) {
    registerChildProcessor(child);
  }

  std::string name() const override { return "ScaleFragmentProcessor"; }

  void emitCode(EmitArgs& args) const override {
    auto scale = args.uniformHandler->addUniform("Scale", UniformFormat::Float, ShaderStage::Fragment);
    std::string childOutput = "childOutput";
    emitChild(0, args.inputColor, &childOutput, args);
    args.fragBuilder->codeAppendf("%s = %s * %s;", args.outputColor.c_str(), childOutput.c_str(),
                                  scale.c_str());
  }

  void onSetData(UniformData*, UniformData* fragmentUniformData) const override {
    fragmentUniformData->setData("Scale", scale_);
  }

 private:
  float scale_;
};

// Declares uniforms of every std140 shape and reads them all.
class LayoutFragmentProcessor final : public FragmentProcessor {
 public:
  LayoutFragmentProcessor() : FragmentProcessor(ProcessorClassID<LayoutFragmentProcessor>()) {}

  std::string name() const override { return "LayoutFragmentProcessor"; }

  void emitCode(EmitArgs& args) const override {
    auto* u = args.uniformHandler;
    auto f = u->addUniform("F", UniformFormat::Float, ShaderStage::Fragment);
    auto f3 = u->addUniform("F3", UniformFormat::Float3, ShaderStage::Fragment);
    auto f2 = u->addUniform("F2", UniformFormat::Float2, ShaderStage::Fragment);
    auto m3 = u->addUniform("M3", UniformFormat::Float3x3, ShaderStage::Fragment);
    auto i1 = u->addUniform("I", UniformFormat::Int, ShaderStage::Fragment);
    auto arr = u->addUniform("Arr", UniformFormat::Float4, ShaderStage::Fragment, 3);
    auto m2 = u->addUniform("M2", UniformFormat::Float2x2, ShaderStage::Fragment);
    auto i3 = u->addUniform("I3", UniformFormat::Int3, ShaderStage::Fragment);
    auto m4 = u->addUniform("M4", UniformFormat::Float4x4, ShaderStage::Fragment);
    args.fragBuilder->codeAppendf(
        "%s = %s * (%s + %s.x + %s.y + %s[0][0] + float(%s) + %s[2].w + %s[1][1] + float(%s.z) + %s[3][3]);",
        args.outputColor.c_str(), args.inputColor.c_str(), f.c_str(), f3.c_str(), f2.c_str(), m3.c_str(),
        i1.c_str(), arr.c_str(), m2.c_str(), i3.c_str(), m4.c_str());
  }
};

// Reads the destination colour through the fragment builder and writes src-over by hand.
class DstReadXferProcessor final : public XferProcessor {
 public:
  DstReadXferProcessor() : XferProcessor(ProcessorClassID<DstReadXferProcessor>()) {}
  std::string name() const override { return "DstReadXferProcessor"; }
  void emitCode(const EmitArgs& args) const override {
    auto dst = args.fragBuilder->dstColor();
    args.fragBuilder->codeAppendf("%s = %s * %s + (1.0 - %s.a) * %s;", args.outputColor.c_str(),
                                  args.inputColor.c_str(), args.inputCoverage.c_str(),
                                  args.inputColor.c_str(), dst.c_str());
  }
  void setData(UniformData*, UniformData*) const override {}
};

// Both sources of a draw's program, as the builder closes them.
std::pair<std::string, std::string> BuildSources(Context* context, const ProgramInfo& info) {
  GLSLProgramBuilder builder(context, &info);
  EXPECT_TRUE(builder.emitProcessors());
  return builder.finalizeShaders();
}

std::shared_ptr<RenderTarget> TestTarget(Context* context, PixelFormat format = PixelFormat::RGBA_8888,
                                         int sampleCount = 1) {
  return RenderTarget::Make(context, 16, 16, format, sampleCount);
}

std::string ShaderLog(GLuint shader) {
  char log[4096] = {};
  glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
  return log;
}

// Compiles and links the two sources with GL directly; the program id, or 0 with a failure.
GLuint CompileAndLink(const std::string& vertex, const std::string& fragment) {
  GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
  const std::string* sources[2] = {&vertex, &fragment};
  GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    const char* text = sources[i]->c_str();
    glShaderSource(shaders[i], 1, &text, nullptr);
    glCompileShader(shaders[i]);
    GLint compiled = 0;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
    const auto log = ShaderLog(shaders[i]);
    EXPECT_TRUE(compiled) << log << "\n" << *sources[i];
    EXPECT_EQ(log, "") << *sources[i];
    glAttachShader(program, shaders[i]);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  for (auto shader : shaders) glDeleteShader(shader);
  return linked ? program : 0;
}

// ---------------------------------------------------------------------------------------------
// Capabilities, swizzles and formulas.

TEST(ShaderLanguageCapsTest, DialectAndFramebufferFetchFromVersionAndWholeExtensionNames) {
  struct Case {
    const char* version;
    std::vector<std::string> extensions;
    const char* declaration;
    bool precision;
    const char* fetchColor;
    bool customOutput;
  };
  const Case cases[] = {
      {"OpenGL ES 3.2 Mesa 22.3.6",
       {"GL_EXT_shader_framebuffer_fetch_non_coherent"},
       "#version 300 es",
       true,
       "",
       false},
      {"4.6.0 NVIDIA 535.1",
       {"GL_NV_shader_framebuffer_fetch", "GL_EXT_shader_framebuffer_fetch"},
       "#version 150",
       false,
       "gl_LastFragData[0]",
       true},
      {"OpenGL", {"GL_ARM_shader_framebuffer_fetch"}, "#version 150", false, "gl_LastFragColorARM", false},
      {"OpenGL ES 3.0",
       {"GL_ARM_shader_framebuffer_fetch_depth_stencil", "GL_NV_shader_framebuffer_fetch"},
       "#version 300 es",
       true,
       "gl_LastFragData[0]",
       false},
  };
  for (const auto& c : cases) {
    GPUInfo info;
    info.version = c.version;
    info.extensions = c.extensions;
    GPULimits limits;
    limits.maxSamplersPerShaderStage = 16;
    limits.maxUniformBufferBindingSize = 16384;
    limits.minUniformBufferOffsetAlignment = 256;
    ShaderLanguageCaps caps(info, limits);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(caps.versionDeclaration, c.declaration);
    EXPECT_EQ(caps.usesPrecisionQualifiers, c.precision);
    EXPECT_EQ(caps.frameBufferFetchColorName, c.fetchColor);
    EXPECT_EQ(caps.frameBufferFetchSupport, std::string(c.fetchColor) != "");
    EXPECT_EQ(caps.frameBufferFetchNeedsCustomOutput, c.customOutput);
    EXPECT_EQ(caps.maxFragmentSamplers, 16);
    EXPECT_EQ(caps.maxUBOSize, 16384u);
    EXPECT_EQ(caps.uboOffsetAlignment, 256);
  }
}

TEST(ShaderLanguageCapsTest, TheTestDeviceReadsTheDestinationThroughTheEXTExtension) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const auto* caps = scope.context()->shaderCaps();
  EXPECT_EQ(caps->versionDeclaration, "#version 300 es");
  EXPECT_TRUE(caps->frameBufferFetchNeedsCustomOutput);
  EXPECT_EQ(caps->frameBufferFetchExtension, "GL_EXT_shader_framebuffer_fetch");
}

TEST(SwizzleTest, ReadAndWriteTablesKeysAndApplication) {
  struct Case {
    PixelFormat format;
    const char* read;
    const char* write;
  };
  const Case cases[] = {{PixelFormat::ALPHA_8, "rrrr", "aaaa"},
                        {PixelFormat::GRAY_8, "rrra", "rgba"},
                        {PixelFormat::RG_88, "rgrg", "rgba"},
                        {PixelFormat::RGBA_8888, "rgba", "rgba"},
                        {PixelFormat::BGRA_8888, "rgba", "rgba"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(Swizzle::ForRead(c.format).c_str(), c.read);
    EXPECT_STREQ(Swizzle::ForWrite(c.format).c_str(), c.write);
  }
  EXPECT_EQ(Swizzle("rgba").asKey(), 0x3210);
  EXPECT_EQ(Swizzle("rrra").asKey(), 0x3000);
  EXPECT_EQ(Swizzle("aaaa").asKey(), 0x3333);
  const Color clear = {0.2f, 0.4f, 0.6f, 0.5f};
  EXPECT_EQ(Swizzle("aaaa").applyTo(clear), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Swizzle("rrra").applyTo({0.7f, 0, 0, 1}), (Color{0.7f, 0.7f, 0.7f, 1}));
  EXPECT_EQ(Swizzle("rg1a").applyTo(clear), (Color{0.2f, 0.4f, 1, 0.5f}));
}

// Evaluates a formula in double on one channel (and its alpha) to check the table against the
// Porter-Duff definitions.
double Factor(BlendFactor factor, double src, double srcA, double dst, double dstA, double src1,
              double src1A) {
  switch (factor) {
    case BlendFactor::Zero:
      return 0;
    case BlendFactor::One:
      return 1;
    case BlendFactor::Src:
      return src;
    case BlendFactor::OneMinusSrc:
      return 1 - src;
    case BlendFactor::Dst:
      return dst;
    case BlendFactor::OneMinusDst:
      return 1 - dst;
    case BlendFactor::SrcAlpha:
      return srcA;
    case BlendFactor::OneMinusSrcAlpha:
      return 1 - srcA;
    case BlendFactor::DstAlpha:
      return dstA;
    case BlendFactor::OneMinusDstAlpha:
      return 1 - dstA;
    case BlendFactor::Src1:
      return src1;
    case BlendFactor::OneMinusSrc1:
      return 1 - src1;
    case BlendFactor::Src1Alpha:
      return src1A;
    case BlendFactor::OneMinusSrc1Alpha:
      return 1 - src1A;
  }
  return 0;
}

double Output(BlendOutputType type, double src, double srcA, double coverage) {
  switch (type) {
    case BlendOutputType::Zero:
      return 0;
    case BlendOutputType::Coverage:
      return coverage;
    case BlendOutputType::SrcTimesCoverage:
      return src * coverage;
    case BlendOutputType::SrcAlphaTimesCoverage:
      return srcA * coverage;
    case BlendOutputType::OneMinusSrcAlphaTimesCoverage:
      return (1 - srcA) * coverage;
    case BlendOutputType::OneMinusSrcTimesCoverage:
      return (1 - src) * coverage;
  }
  return 0;
}

TEST(BlendFormulaTest, FormulasGiveThePorterDuffResultLerpedByCoverage) {
  // (Sc, Sa, Dc, Da) -> premultiplied result of the mode, per channel.
  using Mode = double (*)(double, double, double, double);
  const Mode modes[15] = {
      [](double, double, double, double) { return 0.0; },
      [](double s, double, double, double) { return s; },
      [](double, double, double d, double) { return d; },
      [](double s, double sa, double d, double) { return s + d * (1 - sa); },
      [](double s, double, double d, double da) { return s * (1 - da) + d; },
      [](double s, double, double, double da) { return s * da; },
      [](double, double sa, double d, double) { return d * sa; },
      [](double s, double, double, double da) { return s * (1 - da); },
      [](double, double sa, double d, double) { return d * (1 - sa); },
      [](double s, double sa, double d, double da) { return s * da + d * (1 - sa); },
      [](double s, double sa, double d, double da) { return s * (1 - da) + d * sa; },
      [](double s, double sa, double d, double da) { return s * (1 - da) + d * (1 - sa); },
      [](double s, double, double d, double) { return s + d; },
      [](double s, double, double d, double) { return s * d; },
      [](double s, double, double d, double) { return s + d - s * d; },
  };
  const double src = 0.3, srcA = 0.6, dst = 0.2, dstA = 0.5, coverage = 0.7;
  for (int mode = 0; mode < 15; ++mode) {
    for (bool hasCoverage : {false, true}) {
      BlendFormula formula;
      ASSERT_TRUE(GetBlendFormula(static_cast<BlendMode>(mode), hasCoverage, &formula));
      const double c = hasCoverage ? coverage : 1.0;
      auto blend = [&](double s, double d) {
        const double primary = Output(formula.primaryOutputType, s, srcA, c);
        const double secondary = Output(formula.secondaryOutputType, s, srcA, c);
        const double secondaryA = Output(formula.secondaryOutputType, srcA, srcA, c);
        const double primaryA = Output(formula.primaryOutputType, srcA, srcA, c);
        const double sf = Factor(formula.srcFactor, primary, primaryA, d, dstA, secondary, secondaryA);
        const double df = Factor(formula.dstFactor, primary, primaryA, d, dstA, secondary, secondaryA);
        switch (formula.operation) {
          case BlendOperation::Add:
            return primary * sf + d * df;
          case BlendOperation::Subtract:
            return primary * sf - d * df;
          case BlendOperation::ReverseSubtract:
            return d * df - primary * sf;
          default:
            return -1.0;
        }
      };
      const double expected = c * modes[mode](src, srcA, dst, dstA) + (1 - c) * dst;
      EXPECT_NEAR(blend(src, dst), expected, 1e-12)
          << BlendModeName(static_cast<BlendMode>(mode)) << " coverage " << hasCoverage;
      EXPECT_EQ(formula.needsDualSource(), hasCoverage && (mode == 1 || mode == 5 || mode == 7 || mode == 10))
          << BlendModeName(static_cast<BlendMode>(mode));
    }
  }
  EXPECT_FALSE(GetBlendFormula(BlendMode::Overlay, false, nullptr));
  EXPECT_TRUE(GetBlendFormula(BlendMode::Screen, true, nullptr));
  EXPECT_STREQ(BlendModeName(BlendMode::PlusDarker), "PlusDarker");
}

// ---------------------------------------------------------------------------------------------
// Uniform layout and shader text.

TEST(UniformDataTest, Std140OffsetsSuffixesAndMissingNames) {
  UniformData data({{"a_P1", UniformFormat::Float, 1},
                    {"b_P1", UniformFormat::Float3, 1},
                    {"c_P1", UniformFormat::Float2, 1},
                    {"d_P1", UniformFormat::Float4x4, 1},
                    {"a_P2", UniformFormat::Float, 1}});
  EXPECT_EQ(data.findField("b_P1")->offset, 16u);
  EXPECT_EQ(data.findField("c_P1")->offset, 32u);
  EXPECT_EQ(data.findField("d_P1")->offset, 48u);
  EXPECT_EQ(data.findField("a_P2")->offset, 112u);
  EXPECT_EQ(data.size(), 128u);
  std::vector<float> memory(data.size() / 4, -1.0f);
  data.setBuffer(memory.data());
  data.setNameSuffix("_P2");
  data.setData("a", 5.0f);
  data.setNameSuffix("_P1");
  data.setData("a", 7.0f);
  EXPECT_EQ(memory[0], 7.0f);
  EXPECT_EQ(memory[28], 5.0f);
  CaptureStderr();
  data.setData("missing", 1.0f);
  EXPECT_EQ(GetCapturedStderr(), "UniformData::onSetData() uniform 'missing' not found!\n");
}

// A builder without processors, for the text of the shader builders alone.
class BareBuilder final : public ProgramBuilder {
 public:
  explicit BareBuilder(Context* context)
      : ProgramBuilder(context, nullptr), uniforms_(this), varyings_(this), vertex_(this), fragment_(this) {}
  std::string getShaderVarDeclarations(const ShaderVar& var, ShaderStage stage) const override {
    return var.name;
  }
  std::string getUniformBlockDeclaration(ShaderStage, const std::vector<UniformEntry>&) const override {
    return "";
  }
  const UniformHandler* uniformHandler() const override { return &uniforms_; }
  UniformHandler* uniformHandler() override { return &uniforms_; }
  VaryingHandler* varyingHandler() override { return &varyings_; }
  VertexShaderBuilder* vertexShaderBuilder() override { return &vertex_; }
  FragmentShaderBuilder* fragmentShaderBuilder() override { return &fragment_; }
  bool checkSamplerCounts() override { return true; }

 private:
  UniformHandler uniforms_;
  VaryingHandler varyings_;
  VertexShaderBuilder vertex_;
  GLSLFragmentShaderBuilder fragment_;
};

TEST(ShaderBuilderTest, IndentationFeaturesAndSections) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  BareBuilder builder(scope.context());
  auto* fragment = builder.fragmentShaderBuilder();
  fragment->codeAppend("");
  fragment->codeAppend("{ // block\n");
  fragment->codeAppend("float x = 1.0");
  fragment->codeAppend(";");
  fragment->codeAppend("} else {");
  fragment->codeAppend("x = 2.0;");
  fragment->codeAppend("}");
  fragment->codeAppend("}");
  fragment->codeAppend("y;");
  fragment->addFeature(ShaderBuilder::kExternalTextureFeature, "GL_A");
  fragment->addFeature(ShaderBuilder::kExternalTextureFeature, "GL_A");
  fragment->addFeature(ShaderBuilder::kFramebufferFetchFeature, "GL_A");
  // With framebuffer fetch the destination is the in-out colour output.
  EXPECT_EQ(fragment->dstColor(), "vexa_FragColor");
  fragment->addFunction("float f() { return 1.0; }");
  fragment->addFunction("float g() { return 2.0; }");
  fragment->finalize();
  fragment->finalize();
  EXPECT_EQ(fragment->shaderString(),
            "#version 300 es\n"
            "#extension GL_A: require\n#extension GL_A: require\n\n"
            "precision mediump float;\n"
            "float f() { return 1.0; }\nfloat g() { return 2.0; }\n"
            "void main() {\n"
            "    { // block\n"
            "        float x = 1.0;\n"
            "    } else {\n"
            "        x = 2.0;\n"
            "    }\n"
            "}\n"
            "y;\n"
            "}\n\n");
}

TEST(ProgramBuilderTest, MinimalProgramText) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto target = TestTarget(scope.context());
  SolidGeometryProcessor geometry({0, 0, 1, 1});
  ProgramInfo info(target.get(), &geometry, {}, 0, nullptr, BlendMode::SrcOver);
  auto [vertex, fragment] = BuildSources(scope.context(), info);
  EXPECT_EQ(vertex,
            "#version 300 es\n"
            "precision mediump float;\n"
            "layout(std140) uniform VertexUniformBlock {\n"
            "    highp vec4 vexa_RTAdjust;\n"
            "};\n\n"
            "in highp vec2 aPosition;\n"
            "in highp vec4 aUnused;\n\n"
            "void main() {\n"
            "    // Processor0 : SolidGeometryProcessor\n"
            "    gl_Position = vec4(aPosition.xy * vexa_RTAdjust.xz + vexa_RTAdjust.yw, 0, 1);\n"
            "}\n\n");
  EXPECT_EQ(fragment,
            "#version 300 es\n"
            "precision mediump float;\n"
            "layout(std140) uniform FragmentUniformBlock {\n"
            "    highp vec4 Color_P0;\n"
            "};\n\n"
            "out highp vec4 vexa_FragColor;\n\n"
            "void main() {\n"
            "    vec4 outputColor_P0;\n"
            "    highp vec4 outputCoverage_P0;\n"
            "    { // Processor0 : SolidGeometryProcessor\n"
            "        outputColor_P0 = Color_P0;\n"
            "        outputCoverage_P0 = vec4(1.0);\n"
            "    }\n"
            "    { // Processor1 : EmptyXferProcessor\n"
            "        vexa_FragColor = outputColor_P0 * outputCoverage_P0;\n"
            "    }\n"
            "}\n\n");
}

// Every tree of the table compiles without a message, and the std140 offsets the builder gives
// each uniform are those the driver reports.
TEST(ProgramBuilderTest, ShadersCompileCleanlyAndStd140OffsetsMatchTheDriver) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto texture = MakeRGBATexture(context, 2, 2, std::vector<uint8_t>(16, 255));
  auto alphaTexture = MakeRGBATexture(context, 2, 2, std::vector<uint8_t>(4, 255), PixelFormat::ALPHA_8);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(alphaTexture, nullptr);
  auto perspective = Matrix::I();
  perspective.setAll(1, 0, 0, 0, 1, 0, 0.001f, 0, 1);

  struct Case {
    const char* name;
    PixelFormat targetFormat;
    std::function<std::vector<const FragmentProcessor*>(ProcessorArena&)> makeProcessors;
    size_t numColor;
    bool dstRead;
  };
  const Case cases[] = {
      {"geometry only", PixelFormat::RGBA_8888,
       [](ProcessorArena&) { return std::vector<const FragmentProcessor*>{}; }, 0, false},
      {"layout", PixelFormat::RGBA_8888,
       [](ProcessorArena& arena) {
         return std::vector<const FragmentProcessor*>{arena.make<LayoutFragmentProcessor>()};
       },
       1, false},
      {"nested textures, coverage, alpha target", PixelFormat::ALPHA_8,
       [&](ProcessorArena& arena) {
         auto* inner = arena.makeChild<TextureFragmentProcessor>(alphaTexture, perspective);
         auto* scaled = arena.make<ScaleFragmentProcessor>(inner, 0.5f);
         auto* other = arena.make<TextureFragmentProcessor>(texture, Matrix::MakeScale(0.5f), 2);
         return std::vector<const FragmentProcessor*>{scaled, other, arena.make<LayoutFragmentProcessor>()};
       },
       1, false},
      {"destination read", PixelFormat::RGBA_8888,
       [&](ProcessorArena& arena) {
         return std::vector<const FragmentProcessor*>{
             arena.make<TextureFragmentProcessor>(texture, Matrix::I())};
       },
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessorArena arena;
    auto target = TestTarget(context, c.targetFormat);
    ASSERT_NE(target, nullptr);
    SolidGeometryProcessor geometry({1, 0, 0, 1}, true);
    DstReadXferProcessor xfer;
    ProgramInfo info(target.get(), &geometry, c.makeProcessors(arena), c.numColor,
                     c.dstRead ? &xfer : nullptr, BlendMode::SrcOver);
    GLSLProgramBuilder builder(context, &info);
    ASSERT_TRUE(builder.emitProcessors());
    auto [vertex, fragment] = builder.finalizeShaders();
    GLuint program = CompileAndLink(vertex, fragment);
    ASSERT_NE(program, 0u);
    for (auto stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
      auto data = builder.uniformHandler()->makeUniformData(stage);
      if (data == nullptr) continue;
      const char* blockName = stage == ShaderStage::Vertex ? "VertexUniformBlock" : "FragmentUniformBlock";
      GLint blockSize = 0;
      glGetActiveUniformBlockiv(program, glGetUniformBlockIndex(program, blockName),
                                GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
      EXPECT_EQ(static_cast<size_t>(blockSize), data->size()) << blockName;
      for (const auto& uniform : data->uniforms()) {
        const std::string glName = uniform.count > 1 ? uniform.name + "[0]" : uniform.name;
        const char* names[] = {glName.c_str()};
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, names, &index);
        ASSERT_NE(index, GL_INVALID_INDEX) << glName;
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(static_cast<size_t>(offset), data->findField(uniform.name)->offset) << glName;
      }
    }
    glDeleteProgram(program);
    if (c.dstRead) {
      EXPECT_NE(fragment.find("#extension GL_EXT_shader_framebuffer_fetch: require"), std::string::npos);
      EXPECT_NE(fragment.find("inout highp vec4 vexa_FragColor;"), std::string::npos);
    }
    if (c.targetFormat == PixelFormat::ALPHA_8) {
      EXPECT_NE(fragment.find("vexa_FragColor = vexa_FragColor.aaaa;"), std::string::npos);
      // The samplers of a tree carry the suffix of its top processor, counted over the tree.
      EXPECT_NE(fragment.find("uniform  sampler2D TextureSampler_0_P1;"), std::string::npos);
      EXPECT_NE(fragment.find("uniform  sampler2D TextureSampler_1_P3;"), std::string::npos);
      EXPECT_NE(fragment.find("texture(TextureSampler_0_P1, perspCoord2D).rrrr"), std::string::npos);
      EXPECT_NE(vertex.find("TransformedCoords_0_P0 = CoordTransformMatrix_0_P0 * vec3(aPosition, 1);"),
                std::string::npos);
      EXPECT_NE(vertex.find("TransformedCoords_1_P0 = (CoordTransformMatrix_1_P0 * vec3(aPosition, 1)).xy;"),
                std::string::npos);
      EXPECT_NE(fragment.find("_childInput_P2"), std::string::npos);
    }
  }
}

TEST(ProgramBuilderTest, SamplerLimitFailsTheBuildWithItsMessages) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto texture = MakeRGBATexture(context, 1, 1, std::vector<uint8_t>(4, 255));
  auto target = TestTarget(context);
  const int limit = context->shaderCaps()->maxFragmentSamplers;
  ASSERT_GT(limit, 0);
  for (int count : {limit, limit + 1}) {
    ProcessorArena arena;
    SolidGeometryProcessor geometry({1, 1, 1, 1});
    ProgramInfo info(target.get(), &geometry,
                     {arena.make<TextureFragmentProcessor>(texture, Matrix::I(), count)}, 1, nullptr,
                     BlendMode::SrcOver);
    CaptureStderr();
    auto program = info.getProgram();
    const auto messages = GetCapturedStderr();
    if (count == limit) {
      EXPECT_NE(program, nullptr);
      EXPECT_EQ(messages, "");
    } else {
      EXPECT_EQ(program, nullptr);
      EXPECT_EQ(messages,
                "Program would use too many fragment samplers.\n"
                "ProgramInfo::getProgram() Failed to create the program!\n");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Keys and the program cache.

TEST(ProgramInfoTest, KeysFollowTreesAndPipelineState) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto texture = MakeRGBATexture(context, 2, 2, std::vector<uint8_t>(16, 255));
  auto target = TestTarget(context);
  auto msaaTarget = TestTarget(context, PixelFormat::RGBA_8888, 4);
  ProcessorArena arena;
  auto makeTree = [&](float scale) -> const FragmentProcessor* {
    return arena.make<ScaleFragmentProcessor>(arena.makeChild<TextureFragmentProcessor>(texture, Matrix::I()),
                                              scale);
  };
  SolidGeometryProcessor red({1, 0, 0, 1});
  SolidGeometryProcessor blue({0, 0, 1, 1});
  ProgramInfo first(target.get(), &red, {makeTree(0.5f)}, 1, nullptr, BlendMode::SrcOver);
  ProgramInfo second(target.get(), &blue, {makeTree(0.25f)}, 1, nullptr, BlendMode::SrcOver);
  EXPECT_EQ(first.computeProgramKey(), second.computeProgramKey());
  auto program = first.getProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(second.getProgram(), program);
  EXPECT_EQ(program->programKey(), first.computeProgramKey());

  // Indices and suffixes: geometry 0, the tree in pre-order, then the empty xfer processor.
  EXPECT_EQ(first.getProcessorIndex(first.getFragmentProcessor(0)->childProcessor(0)), 2);
  EXPECT_EQ(first.getMangledSuffix(first.getXferProcessor()), "_P3");
  EXPECT_EQ(first.getMangledSuffix(&blue), "");

  ProgramInfo masked(target.get(), &red, {makeTree(0.5f)}, 1, nullptr, BlendMode::SrcOver);
  masked.setColorWriteMask(ColorWriteMask::RED);
  ProgramInfo multisampled(msaaTarget.get(), &red, {makeTree(0.5f)}, 1, nullptr, BlendMode::SrcOver);
  ProgramInfo withDepthStencil(target.get(), &red, {makeTree(0.5f)}, 1, nullptr, BlendMode::SrcOver);
  withDepthStencil.setDepthStencilFormat(PixelFormat::DEPTH24_STENCIL8);
  ProgramInfo coverageOnly(target.get(), &red, {makeTree(0.5f)}, 0, nullptr, BlendMode::SrcOver);
  ProgramInfo otherMode(target.get(), &red, {makeTree(0.5f)}, 1, nullptr, BlendMode::Screen);
  // A processor read as coverage instead of colour gets another shader, so another key.
  for (const auto* other : {&masked, &multisampled, &withDepthStencil, &otherMode, &coverageOnly}) {
    EXPECT_NE(other->computeProgramKey(), first.computeProgramKey());
  }
  ProgramInfo clear(target.get(), &red, {}, 0, nullptr, BlendMode::Clear);
  ProgramInfo clearWithCoverage(target.get(), &red, {makeTree(1)}, 0, nullptr, BlendMode::Clear);
  EXPECT_EQ(clear.getPipelineColorAttachment().colorOp, BlendOperation::Add);
  EXPECT_EQ(clearWithCoverage.getPipelineColorAttachment().colorOp, BlendOperation::ReverseSubtract);
  ProgramInfo src(target.get(), &red, {}, 0, nullptr, BlendMode::Src);
  ProgramInfo overlay(target.get(), &red, {}, 0, nullptr, BlendMode::Overlay);
  EXPECT_FALSE(src.getPipelineColorAttachment().blendEnable);
  EXPECT_FALSE(overlay.getPipelineColorAttachment().blendEnable);
}

TEST(GlobalCacheTest, TheProgramAfterTheLimitEvictsTheLeastRecentlyUsed) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  GlobalCache cache(scope.context());
  auto keyOf = [](uint32_t value) {
    BytesKey key;
    key.write(0xABCDu);
    key.write(value);
    return key;
  };
  std::weak_ptr<Program> firstProgram;
  for (uint32_t i = 0; i < GlobalCache::kMaxProgramCount; ++i) {
    auto program = std::make_shared<Program>(nullptr, nullptr, nullptr);
    if (i == 0) firstProgram = program;
    cache.addProgram(keyOf(i), program);
  }
  EXPECT_EQ(cache.programCount(), 256u);
  // Finding the first makes the second the least recent.
  EXPECT_EQ(cache.findProgram(keyOf(0)), firstProgram.lock());
  cache.addProgram(keyOf(1000), std::make_shared<Program>(nullptr, nullptr, nullptr));
  EXPECT_EQ(cache.programCount(), 256u);
  EXPECT_EQ(cache.findProgram(keyOf(1)), nullptr);
  EXPECT_NE(cache.findProgram(keyOf(0)), nullptr);
  EXPECT_NE(cache.findProgram(keyOf(2)), nullptr);
  // Without lookups the oldest goes.
  cache.addProgram(keyOf(1001), std::make_shared<Program>(nullptr, nullptr, nullptr));
  EXPECT_EQ(cache.findProgram(keyOf(3)), nullptr);
  EXPECT_FALSE(firstProgram.expired());
  cache.addProgram(keyOf(2000), nullptr);
  EXPECT_EQ(cache.findProgram(keyOf(2000)), nullptr);
}

// A cache of its own over the test context; the command queue is its clock: a submission
// completes when the next one is submitted.
class UniformRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scope_.context(), nullptr);
    base_ = std::chrono::steady_clock::now().time_since_epoch().count() + 1000000000000LL;
    submitAt(base_);
    submitAt(base_);
    cache_ = std::make_unique<GlobalCache>(scope_.context());
    alignment_ = static_cast<size_t>(scope_.context()->shaderCaps()->uboOffsetAlignment);
  }
  void submitAt(int64_t time) {
    queue()->currentTime = time;
    queue()->submit(nullptr);
  }
  // One submission as the drawing buffer runs it: the ring is reset between encode and submit.
  void frame(int64_t time) {
    queue()->currentTime = time;
    cache_->resetUniformBuffer();
    queue()->submit(nullptr);
  }
  size_t aligned(size_t size) const { return (size + alignment_ - 1) / alignment_ * alignment_; }
  CommandQueue* queue() { return scope_.gpu()->queue(); }

  ScopedTestContext scope_;
  std::unique_ptr<GlobalCache> cache_;
  int64_t base_ = 0;
  size_t alignment_ = 1;
};

TEST_F(UniformRingTest, RangesAreAlignedAndSpillIntoTheNextBuffer) {
  ASSERT_GT(alignment_, 0u);
  size_t offset = 12345;
  auto first = cache_->findOrCreateUniformBuffer(10, &offset);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(first->size(), 65536u);
  auto second = cache_->findOrCreateUniformBuffer(300, &offset);
  EXPECT_EQ(second, first);
  EXPECT_EQ(offset, aligned(10));
  EXPECT_EQ(cache_->currentUniformFrame().bufferOffset, aligned(10) + aligned(300));
  // One byte more than the buffer has left goes to the start of the next one.
  const size_t used = cache_->currentUniformFrame().bufferOffset;
  auto third = cache_->findOrCreateUniformBuffer(65536 - used + 1, &offset);
  EXPECT_NE(third, first);
  EXPECT_EQ(offset, 0u);
  auto whole = cache_->findOrCreateUniformBuffer(65536, &offset);
  EXPECT_EQ(whole->size(), 65536u);
  EXPECT_EQ(cache_->currentUniformFrame().buffers.size(), 3u);

  const size_t limit = std::max<size_t>(scope_.context()->shaderCaps()->maxUBOSize, 65536);
  offset = 777;
  CaptureStderr();
  EXPECT_EQ(cache_->findOrCreateUniformBuffer(0, &offset), nullptr);
  EXPECT_EQ(cache_->findOrCreateUniformBuffer(limit + 1, &offset), nullptr);
  const auto messages = GetCapturedStderr();
  EXPECT_NE(messages.find("invalid request buffer size: 0, max UBO size: " + std::to_string(limit) +
                          ", vexa/src/gpu/GlobalCache:"),
            std::string::npos);
  EXPECT_EQ(offset, 777u);
  if (limit > 65536) {
    auto dedicated = cache_->findOrCreateUniformBuffer(65537, &offset);
    ASSERT_NE(dedicated, nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(dedicated->size(), aligned(65537));
    EXPECT_EQ(cache_->currentUniformFrame().buffers.size(), 3u);
  }
}

TEST_F(UniformRingTest, SlotsGrowWhileSubmissionsAreInFlightAndRecycleOnceDone) {
  size_t offset = 0;
  auto firstBuffer = cache_->findOrCreateUniformBuffer(16, &offset);
  frame(base_ + 1);
  EXPECT_EQ(cache_->uniformFrameCount(), 2u);
  cache_->findOrCreateUniformBuffer(16, &offset);
  cache_->findOrCreateUniformBuffer(65536, &offset);
  cache_->findOrCreateUniformBuffer(65536, &offset);
  EXPECT_EQ(cache_->currentUniformFrame().buffers.size(), 3u);
  frame(base_ + 2);
  // Nothing has completed yet: a third slot.
  EXPECT_EQ(cache_->uniformFrameCount(), 3u);
  EXPECT_TRUE(cache_->currentUniformFrame().buffers.empty());
  frame(base_ + 3);
  // The first submission has completed: its slot, and its buffer, come back.
  EXPECT_EQ(cache_->uniformFrameCount(), 3u);
  ASSERT_EQ(cache_->currentUniformFrame().buffers.size(), 1u);
  EXPECT_EQ(cache_->findOrCreateUniformBuffer(16, &offset), firstBuffer);
  EXPECT_EQ(offset, 0u);
  frame(base_ + 4);
  // The slot of three buffers is recycled and trimmed to the recent peak (two per slot).
  EXPECT_EQ(cache_->uniformFrameCount(), 3u);
  EXPECT_EQ(cache_->currentUniformFrame().buffers.size(), 2u);
}

// With no uniform buffer to write into, the draw is skipped before any processor writes.
TEST(ProgramInfoTest, NoUniformBufferSkipsTheDraw) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto target = TestTarget(context);
  SolidGeometryProcessor geometry({1, 1, 1, 1});
  ProgramInfo info(target.get(), &geometry, {}, 0, nullptr, BlendMode::SrcOver);
  const uint32_t tooMany = static_cast<uint32_t>(context->shaderCaps()->maxUBOSize / 16 + 4096 + 1);
  Program program(
      nullptr,
      std::make_unique<UniformData>(std::vector<UniformEntry>{{"vexa_RTAdjust", UniformFormat::Float4, 1}}),
      std::make_unique<UniformData>(std::vector<UniformEntry>{{"Color_P0", UniformFormat::Float4, tooMany}}));
  CaptureStderr();
  EXPECT_FALSE(info.setUniformsAndSamplers(nullptr, &program));
  EXPECT_NE(GetCapturedStderr().find("[GlobalCache::findOrCreateUniformBuffer] invalid request buffer size"),
            std::string::npos);
  EXPECT_EQ(geometry.setDataCalls, 0);
}

// ---------------------------------------------------------------------------------------------
// Whole draws through the program: pixels against cairo.

TEST(ProgramDrawTest, SolidAndTexturedRectanglesMatchCairo) {
  {
    GPUCase gpuCase;
    gpuCase.name = "program_solid";
    gpuCase.drawGPU = [](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      scene->geometry = scene->arena.make<SolidGeometryProcessor>(Color{0.1f, 0.3f, 0.5f, 0.5f});
      scene->vertices = QuadStrip(Rect::MakeLTRB(8, 4, 40, 36), 1);
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [](cairo_t* cr) {
      cairo_rectangle(cr, 8, 4, 32, 32);
      cairo_set_source_rgba(cr, 0.2, 0.6, 1.0, 0.5);
      cairo_fill(cr);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
  // A 4x2 texture stretched over 32x16 pixels, nearest sampled, through a child, halved by
  // its parent, with the texture tree as coverage.
  const std::vector<uint8_t> texels = {255, 0,   0,   255, 0,   255, 0,   255, 0, 0,   255,
                                       255, 128, 128, 128, 128, 0,   0,   0,   0, 255, 255,
                                       255, 255, 0,   0,   64,  64,  200, 100, 0, 255};
  for (size_t numColor : {size_t{0}, size_t{1}}) {
    GPUCase gpuCase;
    gpuCase.name = numColor == 0 ? "program_texture_coverage" : "program_texture_color";
    gpuCase.drawGPU = [texels, numColor](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      scene->geometry = scene->arena.make<SolidGeometryProcessor>(Color{1, 1, 1, 1});
      auto texture = MakeRGBATexture(context, 4, 2, texels);
      // Local (pixel) coordinates to normalised texture coordinates.
      auto toTexture = Matrix::MakeTrans(-16, -24);
      toTexture.postScale(1.0f / 32, 1.0f / 16);
      auto* child = scene->arena.makeChild<TextureFragmentProcessor>(texture, toTexture);
      scene->processors = {scene->arena.make<ScaleFragmentProcessor>(child, 0.5f)};
      scene->numColor = numColor;
      scene->vertices = QuadStrip(Rect::MakeLTRB(16, 24, 48, 40), 1);
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [texels](cairo_t* cr) {
      auto* image = CairoImage(texels, 4, 2);
      cairo_translate(cr, 16, 24);
      cairo_scale(cr, 8, 8);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint_with_alpha(cr, 0.5);
      cairo_surface_destroy(image);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

}  // namespace
}  // namespace vexa
