#pragma once
// The browser side of a canvas texture that a renderer shares through the shared-texture registry
// (editor_wrapper/shared_texture_registry.h): the registry's EGLImage opened as a GL texture on
// the window layer's GLES device, with the texture's keyed mutex (key 0) around every read.
//
// Also the GL pipeline both canvas presenters draw with: the theme band, and the canvas quad
// clipped to a rounded rectangle (or whole, with the plain shader). Every operation that touches
// GL runs with the device current.

#include <GLES3/gl3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class GlesDevice;
}  // namespace platform

namespace tovra {

class CanvasContentSampler;
class SharedTextureRecord;

// A result code as log lines write it: lower-case hexadecimal without leading zeros.
std::string hexCode(uint32_t value);
// After a successful present: the trace's "present" event of frame `sequence` for the renderer.
void recordPresentEvent(uint64_t sequence, uint32_t rendererPid);
// Lets the sampler (may be null) read its finished readbacks with the device current.
void drainSampler(CanvasContentSampler* sampler, platform::GlesDevice* device);

// True when the registry lists `handle` as a live canvas texture made by process `rendererPid`
// for the browser `browserId` (0: the canvas has not named its browser yet, which no browser
// matches). The client delegate asks this before a frame notice reaches a presenter.
bool sharedCanvasListedFor(uint64_t handle, uint32_t rendererPid, int browserId);

class SharedTextureProxyANGLE {
 public:
  static constexpr int kWriterTimeoutMs = 5000;

  // Opens the registry's texture `handle` of process `ownerPid` in the current context. Null
  // with `error` set when the handle is unknown, belongs to another process, lives on another
  // display or cannot be imported.
  static std::unique_ptr<SharedTextureProxyANGLE> open(uint64_t handle, uint32_t ownerPid,
                                                       std::string* error);
  ~SharedTextureProxyANGLE();  // deletes the GL texture; the device must be current
  SharedTextureProxyANGLE(const SharedTextureProxyANGLE&) = delete;
  SharedTextureProxyANGLE& operator=(const SharedTextureProxyANGLE&) = delete;

  GLuint glTexture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint64_t handle() const { return handle_; }

  // Key 0 of the keyed mutex; a time-out of 0 only tries. Once held, waits for the writer's last
  // fence. False when the mutex stayed taken (or the writer's work never finished).
  bool acquireSync(std::chrono::milliseconds timeout);
  // Waits until this context's reads of the texture are done, then releases key 0.
  void releaseSync();

 private:
  SharedTextureProxyANGLE() = default;

  std::shared_ptr<SharedTextureRecord> record_;
  uint64_t handle_ = 0;
  GLuint texture_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool held_ = false;
};

// The rounded-rectangle clip's constants, in target pixels (y down from the top row).
struct RoundedRectCB {
  float center[2] = {0, 0};
  float halfSize[2] = {0, 0};
  float radius = 0;
  float aaWidth = 1.0f;
  float pad[2] = {0, 0};
};
static_assert(sizeof(RoundedRectCB) == 32);

// The clip of a page rectangle (page pixels) at `scale` target pixels per page pixel.
RoundedRectCB makeRoundedRectCB(float x, float y, float width, float height, float cornerRadius, float scale);

// The band's grey level and alpha for a colour mode (1 = dark) and a system build number.
struct BandColor {
  float grey = 1.0f;
  float alpha = 1.0f;
};
BandColor bandColor(int colorMode, uint32_t buildNumber);
// The system build number the band's translucency follows (the window layer's version query).
uint32_t systemBuildNumber();

class CanvasPipeline {
 public:
  // How the clip's coverage applies: to all four channels (premultiplied output of the
  // off-screen compositor) or to alpha only (the windowed presenter).
  enum class Coverage { kPremultiplied, kAlphaOnly };

  explicit CanvasPipeline(Coverage coverage) : coverage_(coverage) {}
  ~CanvasPipeline();  // call release with the device current first
  CanvasPipeline(const CanvasPipeline&) = delete;
  CanvasPipeline& operator=(const CanvasPipeline&) = delete;

  // Compiles the band, plain and rounded-rectangle programs and makes the buffers. On failure
  // `error` names the step and the compiler's text; whatever was made stays until release.
  bool create(std::string* error);
  void release();
  bool ready() const { return bandProgram_ && plainProgram_ && roundedProgram_; }

  // The band's six vertices for the fraction (0 to 1 of the height from the top) and colour.
  void setBand(float fillFraction, BandColor color);
  // Blends the band (source alpha over) into the bound framebuffer of the given size.
  void drawBand(int targetWidth, int targetHeight);
  // The canvas quad maps target pixel (i, j) to texture pixel (i, j).
  void setCanvasQuad(int targetWidth, int targetHeight, int textureWidth, int textureHeight);
  void setClip(const RoundedRectCB& clip) { clip_ = clip; }
  // Draws `texture` with the canvas quad; clipped with the rounded rectangle, or whole when
  // `clipped` is false. Blending: source one, destination one minus source alpha.
  void drawCanvas(GLuint texture, bool clipped, int targetWidth, int targetHeight);

 private:
  const Coverage coverage_;
  GLuint bandProgram_ = 0;
  GLuint plainProgram_ = 0;
  GLuint roundedProgram_ = 0;
  GLuint bandBuffer_ = 0;    // 6 x {position float3, colour float4}: 168 bytes
  GLuint canvasBuffer_ = 0;  // 6 x {position float3, texcoord float2}: 120 bytes
  GLuint vertexArray_ = 0;
  GLuint sampler_ = 0;
  RoundedRectCB clip_;
};

// The present thread of a canvas presenter: sleeps until a frame is requested, renders at most
// one frame per 16 ms measured from the end of the previous one (requests meanwhile merge), and,
// while `idleWork` says there is some, wakes every 8 ms without a request to run `idle`. The
// presenter's state lock is the pacer's mutex; it is not held while the callbacks run.
class PresentPacer {
 public:
  struct Callbacks {
    std::function<void()> frame;
    std::function<bool()> idleWork;  // called with the mutex held
    std::function<void()> idle;
  };

  ~PresentPacer() { stop(); }
  std::mutex& mutex() { return mutex_; }
  void start(Callbacks callbacks);
  // Ends and joins the thread; false when called from the thread itself (nothing joined).
  bool stop();
  // Requests a frame.
  void wake();
  // As wake, with the mutex already held by the caller.
  void wakeLocked();
  bool running() const { return thread_.joinable(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable condition_;
  std::thread thread_;
  Callbacks callbacks_;
  bool framePending_ = false;
  bool stopRequested_ = false;
};

}  // namespace tovra
