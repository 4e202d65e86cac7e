#include "vexa/src/gpu/opengl/gl_interface.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

TEST(GLVersionTest, ParsesEveryVersionTextForm) {
  struct Case {
    const char* text;
    int major;
    int minor;
  };
  const Case cases[] = {
      {"OpenGL ES 3.0 (WebGL 2.0 (OpenGL ES 3.0 Chromium))", 2, 0},
      {"OpenGL ES-CM 1.1", 1, 1},
      {"3.3 Mesa 22.3.6", 3, 3},
      {"4.6.0 NVIDIA 535.54", 4, 6},
      {"OpenGL ES 3.1", 3, 1},
      {"OpenGL ES 3.2 Mesa 22.3.6", 3, 2},
      {"OpenGL ES 3.0.0 (ANGLE 2.1.0)", 3, 0},
      {"", -1, -1},
      {"no numbers here", -1, -1},
      {nullptr, -1, -1},
  };
  for (const auto& c : cases) {
    auto version = GetGLVersion(c.text);
    EXPECT_EQ(version.major, c.major) << (c.text ? c.text : "null");
    EXPECT_EQ(version.minor, c.minor) << (c.text ? c.text : "null");
  }
}

TEST(GLProcGetterTest, LinkedNamesResolveDirectlyOthersThroughEGL) {
  auto getter = GLProcGetter::Make();
  EXPECT_EQ(getter->getProcAddress("glGetError"), reinterpret_cast<void*>(&glGetError));
  EXPECT_EQ(getter->getProcAddress("eglQueryString"), reinterpret_cast<void*>(&eglQueryString));
  EXPECT_EQ(getter->getProcAddress("glSampleMaski"),
            reinterpret_cast<void*>(eglGetProcAddress("glSampleMaski")));
}

TEST(GLErrorTest, CheckReportsEachPendingErrorOnce) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const auto* gl = scope.gl();
  ClearGLError(*gl);
  EXPECT_TRUE(CheckGLError(*gl, "", 0));
  gl->glEnable(0xFFFF);  // GL_INVALID_ENUM
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(CheckGLError(*gl, "", 0));
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "CheckGLError: 1280\n");
  EXPECT_TRUE(CheckGLError(*gl, "", 0));
}

TEST(GLCapsTest, MesaSoftwareDriver) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const auto* caps = scope.gpu()->caps();
  EXPECT_EQ(caps->standard, GLStandard::GLES);
  EXPECT_GE(caps->version, GLVersionPack(3, 2));
  EXPECT_EQ(caps->vendor, GLVendor::Other);
  // Mesa hands back a stub for any name: flags come only from the version and exact extensions.
  EXPECT_FALSE(caps->multisampleDisableSupport);
  EXPECT_FALSE(caps->features.textureBarrier);
  EXPECT_EQ(scope.gl()->glTextureBarrier, nullptr);
  EXPECT_FALSE(caps->frameBufferFetchRequiresEnablePerSample);
  EXPECT_TRUE(caps->sampleMaskSupport);
  EXPECT_EQ(caps->getTextureFormat(PixelFormat::RGBA_8888).colorSampleCounts, (std::vector<int>{1, 4}));
  EXPECT_EQ(caps->getTextureFormat(PixelFormat::BGRA_8888).colorSampleCounts, (std::vector<int>{1}));
  EXPECT_EQ(caps->getSampleCount(2, PixelFormat::RGBA_8888), 4);
  EXPECT_EQ(caps->getSampleCount(16, PixelFormat::RGBA_8888), 1);
  EXPECT_EQ(caps->getSampleCount(0, PixelFormat::GRAY_8), 1);
  EXPECT_EQ(caps->getSampleCount(4, PixelFormat::BGRA_8888), 1);
  EXPECT_GT(caps->limits.maxTextureDimension2D, 0);
  EXPECT_GT(caps->limits.minUniformBufferOffsetAlignment, 0);
  EXPECT_EQ(caps->info.backend, Backend::OpenGL);
  EXPECT_FALSE(caps->info.renderer.empty());
}

// A driver described by a few strings and numbers, answering through a proc getter.
struct FakeDriver {
  std::string version;
  std::string vendor = "Fake";
  std::vector<std::string> extensions;
  std::vector<GLint> sampleCounts = {4, 2, 1};
  GLint maxSamples = 4;
};
FakeDriver gDriver;

FakeDriver Driver(std::string version, std::string vendor = "Fake", std::vector<std::string> extensions = {},
                  std::vector<GLint> sampleCounts = {4, 2, 1}, GLint maxSamples = 4) {
  return {std::move(version), std::move(vendor), std::move(extensions), std::move(sampleCounts), maxSamples};
}

const GLubyte* FakeGetString(GLenum name) {
  const std::string& text = name == GL_VERSION  ? gDriver.version
                            : name == GL_VENDOR ? gDriver.vendor
                                                : gDriver.vendor;
  return reinterpret_cast<const GLubyte*>(text.c_str());
}
const GLubyte* FakeGetStringi(GLenum, GLuint index) {
  return reinterpret_cast<const GLubyte*>(gDriver.extensions[index].c_str());
}
void FakeGetIntegerv(GLenum name, GLint* value) {
  if (name == GL_NUM_EXTENSIONS)
    *value = static_cast<GLint>(gDriver.extensions.size());
  else if (name == GL_MAX_SAMPLES)
    *value = gDriver.maxSamples;
  else
    *value = 16;
}
void FakeGetInternalformativ(GLenum, GLenum, GLenum name, GLsizei count, GLint* values) {
  if (name == GL_NUM_SAMPLE_COUNTS) {
    *values = static_cast<GLint>(gDriver.sampleCounts.size());
    return;
  }
  for (GLsizei i = 0; i < count; ++i) values[i] = gDriver.sampleCounts[static_cast<size_t>(i)];
}
void FakeBarrier() {}

class FakeGetter final : public GLProcGetter {
 public:
  void* getProcAddress(const char* name) const override {
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(&FakeGetString);
    if (std::strcmp(name, "glGetStringi") == 0) return reinterpret_cast<void*>(&FakeGetStringi);
    if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&FakeGetIntegerv);
    if (std::strcmp(name, "glGetInternalformativ") == 0)
      return reinterpret_cast<void*>(&FakeGetInternalformativ);
    // Like Mesa: a stub for every other name.
    return reinterpret_cast<void*>(&FakeBarrier);
  }
};

std::shared_ptr<GLInterface> MakeFake(const FakeDriver& driver) {
  gDriver = driver;
  FakeGetter getter;
  return GLInterface::Make(&getter);
}

TEST(GLCapsTest, FlagsFromVersionAndExactExtensionNames) {
  struct Case {
    FakeDriver driver;
    GLStandard standard;
    uint32_t version;
    bool sampleMask;
    bool clampToBorder;
    bool textureBarrier;
    bool hasStandard;
    bool barrierLoaded;
  };
  const Case cases[] = {
      {Driver("OpenGL ES 3.0 Fake Driver"), GLStandard::GLES, 0x30000, false, false, false, true, false},
      {Driver("OpenGL ES 3.0 Fake", "Fake", {"GL_OES_texture_border_clamp", "GL_NV_texture_barrier"}),
       GLStandard::GLES, 0x30000, false, true, true, true, true},
      {Driver("OpenGL ES 3.2 Fake", "Fake", {"GL_NV_texture_barrier_x"}), GLStandard::GLES, 0x30002, true,
       false, false, true, false},
      {Driver("OpenGL ES-CM 1.1"), GLStandard::None, 0x10001, false, false, false, false, false},
      {Driver("4.6.0 NVIDIA 535"), GLStandard::GL, 0x40006, true, true, true, true, true},
      {Driver("4.6.0 Intel", "Intel Open Source Technology Center"), GLStandard::GL, 0x40006, true, true,
       false, true, true},
      {Driver("4.1 Fake"), GLStandard::GL, 0x40001, true, true, false, true, false},
  };
  for (const auto& c : cases) {
    auto interface = MakeFake(c.driver);
    ASSERT_NE(interface, nullptr);
    const auto* caps = interface->caps();
    SCOPED_TRACE(c.driver.version);
    EXPECT_EQ(caps->standard, c.standard);
    EXPECT_EQ(caps->version, c.version);
    EXPECT_EQ(caps->sampleMaskSupport, c.sampleMask);
    EXPECT_EQ(caps->features.clampToBorder, c.clampToBorder);
    EXPECT_EQ(caps->features.textureBarrier, c.textureBarrier);
    EXPECT_EQ(caps->features.hasStandard, c.hasStandard);
    EXPECT_EQ(interface->functions()->glTextureBarrier != nullptr, c.barrierLoaded);
  }
}

TEST(GLCapsTest, SampleCountsPerDriver) {
  struct Case {
    FakeDriver driver;
    std::vector<int> rgba;
  };
  const Case cases[] = {
      {Driver("4.6.0 Fake", "Fake", {}, {8, 4, 2, 1}), {1, 2, 4, 8}},
      {Driver("4.6.0 Fake", "Fake", {}, {4, 2}), {1, 2, 4}},
      {Driver("4.6.0 Fake", "Fake", {}, {}), {}},
      {Driver("4.6.0 Intel", "Intel", {}, {8, 4}), {1}},
      {Driver("4.1 Fake", "Fake", {}, {8}, 4), {1, 2, 4}},
      {Driver("4.1 Fake", "Fake", {}, {8}, 0), {1}},
  };
  for (const auto& c : cases) {
    auto interface = MakeFake(c.driver);
    EXPECT_EQ(interface->caps()->getTextureFormat(PixelFormat::RGBA_8888).colorSampleCounts, c.rgba)
        << c.driver.version << " " << c.driver.vendor;
  }
}

TEST(GLCapsDeathTest, VersionsBelowTheFloorStopTheProcess) {
  EXPECT_DEATH(MakeFake(Driver("OpenGL ES 2.0 (WebGL 1.0 (OpenGL ES 2.0 Chromium))")),
               "vexa/src/gpu/opengl/GLCaps:141: fatal error: \"Fatal error: WebGL versions below 2.0 are not "
               "supported!\"");
  EXPECT_DEATH(MakeFake(Driver("OpenGL ES 2.0 Fake")), "GLCaps:135: fatal error");
  EXPECT_DEATH(MakeFake(Driver("3.1 Fake")), "GLCaps:129: fatal error");
}

TEST(GLInterfaceTest, ContextsOfOneMajorVersionShareAnInterface) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto first = GLInterface::GetNative();
  EXPECT_EQ(first, GLInterface::GetNative());
  EXPECT_EQ(first, scope.gpu()->interface());
}

}  // namespace
}  // namespace vexa
