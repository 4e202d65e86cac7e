// The canvas content sampler: the sampled mip level, the grey signature of a known canvas, the
// clamp of the rectangle, and the ring of three readbacks.

#include <GLES3/gl3.h>
// (after gl3.h)
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <vector>

#include "canvas_content_sampler.h"
#include "platform/win/src/gles_device.h"

namespace tovra {
namespace {

TEST(CanvasContentSamplerTest, SampledLevelKeepsTheLongerSideWithin256) {
  struct Case {
    uint32_t width, height, level;
  };
  const Case cases[] = {{1000, 300, 2}, {256, 256, 0}, {257, 1, 1}, {1, 1, 0}, {300, 1000, 2}, {4096, 10, 4}};
  for (const Case& c : cases) EXPECT_EQ(CanvasContentSampler::sampledLevel(c.width, c.height), c.level);
}

class CanvasSamplerGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = platform::GlesDevice::instance();
    if (!device_) GTEST_SKIP() << "no GLES device";
    scope_ = std::make_unique<platform::GlesDevice::Scope>(*device_);
    ASSERT_TRUE(scope_->ok());
  }
  void TearDown() override {
    if (texture_) glDeleteTextures(1, &texture_);
    scope_.reset();
  }
  // A BGRA texture of one colour.
  GLuint makeTexture(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
      pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r, pixels[i + 3] = 255;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture_;
  }
  static void drainAll(CanvasContentSampler& sampler) {
    for (int i = 0; i < 1000 && sampler.hasReadbacksInFlight(); ++i) sampler.drain();
  }

  platform::GlesDevice* device_ = nullptr;
  std::unique_ptr<platform::GlesDevice::Scope> scope_;
  GLuint texture_ = 0;
};

TEST_F(CanvasSamplerGpuTest, SignatureIsTheGreyOfTheShrunkenRectangle) {
  GLuint texture = makeTexture(1200, 400, 40, 100, 200);
  CanvasContentSampler sampler;
  sampler.capture(texture, 1200, 400, {100, 50, 1100, 350}, 4242);
  EXPECT_EQ(sampler.mipLevel(), 2u);
  EXPECT_EQ(sampler.sampleWidth(), 250u);
  EXPECT_EQ(sampler.sampleHeight(), 75u);
  drainAll(sampler);
  ASSERT_FALSE(sampler.hasReadbacksInFlight());
  EXPECT_EQ(sampler.signatureLog().sequence(), 1u);
  const GreyImage& grey = sampler.lastGrey();
  ASSERT_EQ(grey.width, 250);
  ASSERT_EQ(grey.height, 75);
  for (uint8_t cell : grey.cells) ASSERT_EQ(cell, (40 + 2 * 100 + 200) / 4);
}

TEST_F(CanvasSamplerGpuTest, RectanglesOutsideTheTextureRecordNothing) {
  GLuint texture = makeTexture(64, 64, 0, 0, 0);
  CanvasContentSampler sampler;
  const CanvasContentSampler::Rect outside[] = {
      {64, 0, 128, 64}, {-50, 0, 0, 10}, {0, 70, 64, 90}, {10, 10, 10, 20}};
  for (const auto& rect : outside) sampler.capture(texture, 64, 64, rect, 1);
  drainAll(sampler);
  EXPECT_EQ(sampler.signatureLog().sequence(), 0u);
  // A rectangle reaching past the edge is clamped to it.
  sampler.capture(texture, 64, 64, {-10, -10, 30, 20}, 1);
  EXPECT_EQ(sampler.sampleWidth(), 30u);
  EXPECT_EQ(sampler.sampleHeight(), 20u);
}

TEST_F(CanvasSamplerGpuTest, AFourthCaptureReadsTheOldestFirst) {
  GLuint texture = makeTexture(128, 128, 10, 20, 30);
  CanvasContentSampler sampler;
  for (int i = 0; i < 3; ++i) sampler.capture(texture, 128, 128, {0, 0, 128, 128}, 7);
  EXPECT_EQ(sampler.signatureLog().sequence(), 0u);
  sampler.capture(texture, 128, 128, {0, 0, 128, 128}, 7);
  EXPECT_EQ(sampler.signatureLog().sequence(), 1u);
  drainAll(sampler);
  EXPECT_EQ(sampler.signatureLog().sequence(), 4u);
  // A new size reads what is pending and starts over; reset drops the queue.
  sampler.capture(texture, 128, 128, {0, 0, 64, 64}, 7);
  sampler.reset();
  EXPECT_FALSE(sampler.hasReadbacksInFlight());
  EXPECT_FALSE(sampler.disabled());
}

}  // namespace
}  // namespace tovra
