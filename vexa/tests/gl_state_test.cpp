#include "vexa/src/gpu/opengl/gl_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "vexa/src/gpu/opengl/gl_interface.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

std::map<std::string, int> gCalls;

#define VEXA_COUNTED(name, params, args) \
  void Counted_##name params {           \
    ++gCalls[#name];                     \
    ::name args;                         \
  }
VEXA_COUNTED(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
VEXA_COUNTED(glBindTexture, (GLenum t, GLuint n), (t, n))
VEXA_COUNTED(glActiveTexture, (GLenum u), (u))
VEXA_COUNTED(glBindFramebuffer, (GLenum t, GLuint n), (t, n))
VEXA_COUNTED(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
VEXA_COUNTED(glEnable, (GLenum c), (c))
VEXA_COUNTED(glDisable, (GLenum c), (c))
VEXA_COUNTED(glStencilFuncSeparate, (GLenum f, GLenum c, GLint r, GLuint m), (f, c, r, m))
VEXA_COUNTED(glStencilMask, (GLuint m), (m))
VEXA_COUNTED(glStencilOpSeparate, (GLenum f, GLenum a, GLenum b, GLenum c), (f, a, b, c))
VEXA_COUNTED(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
#undef VEXA_COUNTED

// The real entry points with a few of them counted; glSampleMaski is missing.
class CountingGetter final : public GLProcGetter {
 public:
  void* getProcAddress(const char* name) const override {
#define VEXA_COUNTED_NAME(fn) \
  if (std::strcmp(name, #fn) == 0) return reinterpret_cast<void*>(&Counted_##fn);
    VEXA_COUNTED_NAME(glViewport)
    VEXA_COUNTED_NAME(glBindTexture)
    VEXA_COUNTED_NAME(glActiveTexture)
    VEXA_COUNTED_NAME(glBindFramebuffer)
    VEXA_COUNTED_NAME(glClearColor)
    VEXA_COUNTED_NAME(glEnable)
    VEXA_COUNTED_NAME(glDisable)
    VEXA_COUNTED_NAME(glStencilFuncSeparate)
    VEXA_COUNTED_NAME(glStencilMask)
    VEXA_COUNTED_NAME(glStencilOpSeparate)
    VEXA_COUNTED_NAME(glColorMask)
#undef VEXA_COUNTED_NAME
    if (std::strcmp(name, "glSampleMaski") == 0) return nullptr;
    return real_->getProcAddress(name);
  }

 private:
  std::unique_ptr<GLProcGetter> real_ = MakeEGLProcGetter();
};

class GLStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scope_.context(), nullptr);
    CountingGetter getter;
    state_ = std::make_unique<GLState>(GLInterface::Make(&getter));
    gCalls.clear();
  }

  // The tests change GL state behind the shared GPU's own cache: make it send everything again.
  void TearDown() override {
    if (scope_.context() != nullptr) scope_.gpu()->state()->reset();
  }

  std::shared_ptr<GLTexture> makeTexture() {
    auto texture = scope_.gpu()->createTexture(TextureDescriptor(4, 4, PixelFormat::RGBA_8888));
    return std::static_pointer_cast<GLTexture>(texture);
  }

  ScopedTestContext scope_;
  std::unique_ptr<GLState> state_;
};

TEST_F(GLStateTest, RepeatedValuesReachGLOnce) {
  state_->setViewport(0, 0, 0, 0);
  EXPECT_EQ(gCalls["glViewport"], 0);
  state_->setViewport(0, 0, 8, 8);
  state_->setViewport(0, 0, 8, 8);
  EXPECT_EQ(gCalls["glViewport"], 1);

  auto texture = makeTexture();
  gCalls.clear();
  state_->bindTexture(texture.get(), 0);
  state_->bindTexture(texture.get(), 0);
  EXPECT_EQ(gCalls["glBindTexture"], 1);
  EXPECT_EQ(gCalls["glActiveTexture"], 1);
  state_->bindTexture(texture.get(), 1);
  EXPECT_EQ(gCalls["glActiveTexture"], 2);
  EXPECT_EQ(gCalls["glBindTexture"], 2);

  state_->bindFramebuffer(texture.get(), FrameBufferTarget::Draw);
  state_->bindFramebuffer(texture.get(), FrameBufferTarget::Both);
  state_->bindFramebuffer(texture.get(), FrameBufferTarget::Read);
  state_->bindFramebuffer(texture.get(), FrameBufferTarget::Both);
  EXPECT_EQ(gCalls["glBindFramebuffer"], 2);

  state_->setClearColor({0, 0, 0, 1});
  state_->setClearColor({0, 0, 0, 1});
  EXPECT_EQ(gCalls["glClearColor"], 1);
  state_->setClearColor({NAN, 0, 0, 1});
  state_->setClearColor({NAN, 0, 0, 1});
  EXPECT_EQ(gCalls["glClearColor"], 3);

  state_->setColorMask(15);
  state_->setColorMask(15);
  EXPECT_EQ(gCalls["glColorMask"], 1);
}

TEST_F(GLStateTest, StencilSendsOnlyTheGroupsThatChanged) {
  GLStencilState stencil{GL_ALWAYS, GL_KEEP,    GL_KEEP, GL_REPLACE, GL_ALWAYS, GL_KEEP,
                         GL_KEEP,   GL_REPLACE, 0xFF,    0xFF,       1};
  state_->setStencilState(stencil);
  EXPECT_EQ(gCalls["glStencilFuncSeparate"], 2);
  EXPECT_EQ(gCalls["glStencilMask"], 1);
  EXPECT_EQ(gCalls["glStencilOpSeparate"], 2);
  state_->setStencilState(stencil);
  stencil.writeMask = 0;
  state_->setStencilState(stencil);
  EXPECT_EQ(gCalls["glStencilFuncSeparate"], 2);
  EXPECT_EQ(gCalls["glStencilMask"], 2);
  EXPECT_EQ(gCalls["glStencilOpSeparate"], 2);
  stencil.reference = 2;
  state_->setStencilState(stencil);
  EXPECT_EQ(gCalls["glStencilFuncSeparate"], 4);
  EXPECT_EQ(gCalls["glStencilOpSeparate"], 2);
}

TEST_F(GLStateTest, ResetSendsEverythingAgain) {
  state_->setEnabled(GL_BLEND, false);
  state_->setEnabled(GL_BLEND, false);
  EXPECT_EQ(gCalls["glDisable"], 1);
  state_->reset();
  state_->setEnabled(GL_BLEND, false);
  EXPECT_EQ(gCalls["glDisable"], 2);
  state_->setEnabled(GL_BLEND, true);
  EXPECT_EQ(gCalls["glEnable"], 1);
  // Without glSampleMaski nothing is sent, but the value is still cached.
  state_->setSampleMask(0x3);
  state_->setSampleMask(0x3);
}

}  // namespace
}  // namespace vexa
