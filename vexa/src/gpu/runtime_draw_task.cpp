#include "vexa/src/gpu/runtime_draw_task.h"

#include "vexa/src/core/color.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/runtime_effect.h"
#include "vexa/src/gpu/color_space_xform_effect.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/compose_fragment_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/default_geometry_processor.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

namespace {

// Ends a begun pass on every way out of the flat copy: a pass left open would make the encoder
// refuse every later pass of the flush.
class PassEnder {
 public:
  explicit PassEnder(std::shared_ptr<RenderPass> pass) : pass_(std::move(pass)) {}
  ~PassEnder() {
    if (pass_ != nullptr && !pass_->isEnded()) pass_->end();
  }
  PassEnder(const PassEnder&) = delete;
  PassEnder& operator=(const PassEnder&) = delete;

 private:
  std::shared_ptr<RenderPass> pass_;
};

bool NeedsColorConversion(const RuntimeInputTexture& input,
                          const std::shared_ptr<ColorSpace>& dstColorSpace) {
  return NeedConvertColorSpace(input.colorSpace, dstColorSpace);
}

}  // namespace

RuntimeDrawTask::RuntimeDrawTask(BlockAllocator* allocator,
                                 std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                                 std::vector<RuntimeInputTexture> inputs,
                                 std::shared_ptr<RuntimeEffect> effect, const Point& offset)
    : RenderTask(allocator),
      renderTargetProxy_(std::move(renderTargetProxy)),
      inputs_(std::move(inputs)),
      effect_(std::move(effect)),
      offset_(offset) {
  inputVertexBuffers_.reserve(inputs_.size());
  auto* context = renderTargetProxy_ != nullptr ? renderTargetProxy_->getContext() : nullptr;
  for (const auto& input : inputs_) {
    if (input.textureProxy == nullptr || context == nullptr) {
      inputVertexBuffers_.push_back(nullptr);
      continue;
    }
    const auto rect = Rect::MakeWH(static_cast<float>(input.textureProxy->width()),
                                   static_cast<float>(input.textureProxy->height()));
    auto* generator = RectsVertexGenerator::MakeFrom(allocator_, rect, AAType::None);
    inputVertexBuffers_.push_back(
        context->proxyProvider()->createVertexBuffer(generator, RenderFlags::NoAsyncTasks));
  }
}

RuntimeDrawTask::~RuntimeDrawTask() = default;

void RuntimeDrawTask::execute(CommandEncoder* encoder) {
  if (effect_ == nullptr) return;
  // A null colour space means sRGB, as a destination too.
  auto dstColorSpace = inputs_.empty() ? nullptr : inputs_.front().colorSpace;
  if (dstColorSpace == nullptr) dstColorSpace = ColorSpace::MakeSRGB();
  std::vector<std::shared_ptr<TextureView>> views;
  views.reserve(inputs_.size());
  for (size_t i = 0; i < inputs_.size(); ++i) {
    auto view = getFlatTexture(encoder, inputs_[i], inputVertexBuffers_[i], dstColorSpace);
    if (view == nullptr) {
      PrintError("RuntimeDrawTask::execute() Failed to get the input %d texture view!", static_cast<int>(i));
      return;
    }
    views.push_back(std::move(view));
  }
  auto renderTarget = renderTargetProxy_ != nullptr ? renderTargetProxy_->getRenderTarget() : nullptr;
  if (renderTarget == nullptr) {
    PrintError("RuntimeDrawTask::execute() Failed to get the render target!");
    return;
  }
  std::vector<std::shared_ptr<GPUTexture>> textures;
  textures.reserve(views.size());
  for (const auto& view : views) textures.push_back(view->getTexture());
  if (!effect_->onDraw(encoder, textures, renderTarget->getRenderTexture(), &offset_)) {
    PrintError("RuntimeDrawTask::execute() Failed to draw the runtime effect!");
  }
}

std::shared_ptr<TextureView> RuntimeDrawTask::getFlatTexture(
    CommandEncoder* encoder, const RuntimeInputTexture& input,
    const std::shared_ptr<VertexBufferView>& vertexBuffer,
    const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (input.textureProxy == nullptr) return nullptr;
  auto view = input.textureProxy->getTextureView();
  if (view == nullptr) return nullptr;
  const bool convert = NeedsColorConversion(input, dstColorSpace);
  auto texture = view->getTexture();
  if (!view->isYUV() && texture != nullptr && texture->type() == TextureType::TwoD &&
      view->origin() == ImageOrigin::TopLeft && !convert) {
    return view;
  }
  if (vertexBuffer == nullptr || vertexBuffer->proxy == nullptr) return nullptr;
  auto vertices = GPUBufferOfProxy(vertexBuffer->proxy);
  if (vertices == nullptr) return nullptr;

  auto* context = input.textureProxy->getContext();
  const int width = texture != nullptr ? texture->width() : view->width();
  const int height = texture != nullptr ? texture->height() : view->height();
  auto flatProxy = RenderTargetProxy::Make(context, width, height, view->isAlphaOnly(), 1, view->hasMipmaps(),
                                           ImageOrigin::TopLeft, false);
  auto flat = flatProxy != nullptr ? flatProxy->getRenderTarget() : nullptr;
  if (flat == nullptr) {
    PrintError("RuntimeDrawTask::getFlatTexture() Failed to create the render target!");
    return nullptr;
  }
  RenderPassDescriptor descriptor;
  descriptor.colorAttachments.emplace_back(flat->getRenderTexture(), LoadAction::DontCare, StoreAction::Store,
                                           PMColor{0, 0, 0, 0});
  auto pass = encoder->beginRenderPass(descriptor);
  if (pass == nullptr) {
    PrintError("RuntimeDrawTask::getFlatTexture() Failed to initialize the render pass!");
    return nullptr;
  }
  PassEnder passEnder(pass);

  TextureSamplingArgs samplingArgs;
  samplingArgs.minFilterMode = FilterMode::Linear;
  samplingArgs.magFilterMode = FilterMode::Linear;
  samplingArgs.mipmapMode = MipmapMode::Linear;
  samplingArgs.constraint = 1;
  FragmentProcessor* colorProcessor = TextureEffect::Make(allocator_, input.textureProxy, samplingArgs);
  if (colorProcessor != nullptr && !view->isAlphaOnly() && convert) {
    auto* xform = ColorSpaceXformEffect::Make(allocator_, input.colorSpace.get(), AlphaType::Premultiplied,
                                              dstColorSpace.get(), AlphaType::Premultiplied);
    colorProcessor = ComposeFragmentProcessor::Make(allocator_, colorProcessor, xform);
  }
  PlacementPtr<FragmentProcessor> ownedColor(colorProcessor);
  if (colorProcessor == nullptr) {
    PrintError("RuntimeDrawTask::getFlatTexture() Failed to create the color processor!");
    return nullptr;
  }
  PlacementPtr<GeometryProcessor> geometryProcessor(
      DefaultGeometryProcessor::Make(allocator_, Color{1, 1, 1, 1}, AAType::None, Matrix::I(), Matrix::I()));
  if (geometryProcessor == nullptr) {
    PrintError("RuntimeDrawTask::GetFlatTextureView() Failed to get the program!");
    return nullptr;
  }
  ProgramInfo programInfo(flat.get(), geometryProcessor.get(), {colorProcessor}, 1, nullptr, BlendMode::Src);
  auto program = programInfo.getProgram();
  if (program == nullptr) {
    PrintError("RuntimeDrawTask::GetFlatTextureView() Failed to get the program!");
    return nullptr;
  }
  pass->setPipeline(program->getPipeline());
  if (!programInfo.setUniformsAndSamplers(pass.get(), program.get())) {
    PrintError("RuntimeDrawTask::GetFlatTextureView() Failed to get the program!");
    return nullptr;
  }
  pass->setVertexBuffer(0, vertices, vertexBuffer->offset);
  pass->draw(PrimitiveType::TriangleStrip, 4, 1, 0);
  pass->end();
  return flat->asTextureView();
}

}  // namespace vexa
