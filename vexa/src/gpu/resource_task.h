#pragma once

#include <memory>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/hairline_generator.h"
#include "vexa/src/gpu/resource.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shape_rasterizer.h"
#include "vexa/src/gpu/stencil_cover_path_generator.h"

namespace vexa {

class Context;

// Makes the resource behind a proxy when its drawing buffer is submitted.
class ResourceTask {
 public:
  explicit ResourceTask(std::shared_ptr<ResourceProxy> proxy) : proxy_(std::move(proxy)) {}
  virtual ~ResourceTask() = default;

  // False without making anything when nobody else holds the proxy any more.
  bool execute(Context* context);

 protected:
  virtual std::shared_ptr<Resource> onMakeResource(Context* context) = 0;

  std::shared_ptr<ResourceProxy> proxy_;
};

// Makes a read-back buffer of a given size.
class ReadbackBufferCreateTask final : public ResourceTask {
 public:
  ReadbackBufferCreateTask(std::shared_ptr<ResourceProxy> proxy, size_t size)
      : ResourceTask(std::move(proxy)), size_(size) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  size_t size_ = 0;
};

// Uploads index (bufferType 0) or vertex data into a new buffer.
class GPUBufferUploadTask final : public ResourceTask {
 public:
  GPUBufferUploadTask(std::shared_ptr<ResourceProxy> proxy, int bufferType,
                      std::unique_ptr<DataSource<Data>> source)
      : ResourceTask(std::move(proxy)), bufferType_(bufferType), source_(std::move(source)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  int bufferType_ = 0;
  std::unique_ptr<DataSource<Data>> source_;
};

// Uploads decoded or generated pixels into a new texture.
class TextureUploadTask final : public ResourceTask {
 public:
  TextureUploadTask(std::shared_ptr<ResourceProxy> proxy, std::shared_ptr<DataSource<ImageBuffer>> source,
                    bool mipmapped)
      : ResourceTask(std::move(proxy)), source_(std::move(source)), mipmapped_(mipmapped) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<DataSource<ImageBuffer>> source_;
  bool mipmapped_ = false;
};

// Uploads a shape's triangles into the vertex buffer of the proxy, or its coverage mask into the
// texture proxy, whichever the rasterizer produced. A mask leaves the triangles proxy empty.
class ShapeBufferUploadTask final : public ResourceTask {
 public:
  ShapeBufferUploadTask(std::shared_ptr<ResourceProxy> trianglesProxy,
                        std::shared_ptr<TextureProxy> textureProxy,
                        std::unique_ptr<DataSource<ShapeBuffer>> rasterizer)
      : ResourceTask(std::move(trianglesProxy)),
        textureProxy_(std::move(textureProxy)),
        rasterizer_(std::move(rasterizer)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<TextureProxy> textureProxy_;
  std::unique_ptr<DataSource<ShapeBuffer>> rasterizer_;
};

// Uploads the stencil triangles of a path.
class StencilCoverPathUploadTask final : public ResourceTask {
 public:
  StencilCoverPathUploadTask(std::shared_ptr<ResourceProxy> proxy,
                             std::unique_ptr<DataSource<StencilCoverPathBuffer>> source)
      : ResourceTask(std::move(proxy)), source_(std::move(source)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::unique_ptr<DataSource<StencilCoverPathBuffer>> source_;
};

// Writes the vertices of a mesh with its own arrays: position, then texture coordinates and a
// packed premultiplied colour (converted into colorSpace) when present.
class MeshVertexBufferUploadTask final : public ResourceTask {
 public:
  MeshVertexBufferUploadTask(std::shared_ptr<ResourceProxy> proxy, std::shared_ptr<GPUMeshProxy> meshProxy,
                             std::shared_ptr<ColorSpace> colorSpace)
      : ResourceTask(std::move(proxy)),
        meshProxy_(std::move(meshProxy)),
        colorSpace_(std::move(colorSpace)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<GPUMeshProxy> meshProxy_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

// Uploads the triangles of a mesh made from a shape.
class ShapeMeshBufferUploadTask final : public ResourceTask {
 public:
  ShapeMeshBufferUploadTask(std::shared_ptr<ResourceProxy> proxy, std::unique_ptr<DataSource<Data>> source,
                            std::shared_ptr<Mesh> mesh)
      : ResourceTask(std::move(proxy)), source_(std::move(source)), mesh_(std::move(mesh)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::unique_ptr<DataSource<Data>> source_;
  std::shared_ptr<Mesh> mesh_;
};

// Uploads the 16-bit indices of a mesh with its own arrays.
class MeshIndexBufferUploadTask final : public ResourceTask {
 public:
  MeshIndexBufferUploadTask(std::shared_ptr<ResourceProxy> proxy, std::shared_ptr<GPUMeshProxy> meshProxy)
      : ResourceTask(std::move(proxy)), meshProxy_(std::move(meshProxy)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<GPUMeshProxy> meshProxy_;
};

// Uploads the line bands of a hairline into the proxy and its quadratic bands into quadProxy.
class HairlineBufferUploadTask final : public ResourceTask {
 public:
  HairlineBufferUploadTask(std::shared_ptr<ResourceProxy> lineProxy,
                           std::shared_ptr<GPUBufferProxy> quadProxy,
                           std::unique_ptr<DataSource<HairlineBuffer>> source)
      : ResourceTask(std::move(lineProxy)), quadProxy_(std::move(quadProxy)), source_(std::move(source)) {}

 protected:
  std::shared_ptr<Resource> onMakeResource(Context* context) override;

 private:
  std::shared_ptr<GPUBufferProxy> quadProxy_;
  std::unique_ptr<DataSource<HairlineBuffer>> source_;
};

}  // namespace vexa
