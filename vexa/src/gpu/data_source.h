#pragma once

#include <memory>

#include "vexa/src/core/data.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/image_generator.h"
#include "vexa/src/gpu/task.h"

namespace vexa {

// Hands an upload task the data it uploads; the data may be computed when asked for.
template <typename T>
class DataSource {
 public:
  virtual ~DataSource() = default;
  // Null on failure.
  virtual std::shared_ptr<T> getData() const = 0;
};

template <typename T>
class DataWrapper final : public DataSource<T> {
 public:
  explicit DataWrapper(std::shared_ptr<T> data) : data_(std::move(data)) {}
  std::shared_ptr<T> getData() const override { return data_; }

 private:
  std::shared_ptr<T> data_;
};

// Computes the data of an inner source on the task pool.
template <typename T>
class DataTask final : public Task {
 public:
  explicit DataTask(std::unique_ptr<DataSource<T>> source) : source_(std::move(source)) {}
  std::shared_ptr<T> data() const { return data_; }

 protected:
  void onExecute() override {
    data_ = source_->getData();
    source_ = nullptr;
  }
  void onCancel() override { source_ = nullptr; }

 private:
  std::shared_ptr<T> data_;
  std::unique_ptr<DataSource<T>> source_;
};

// Starts computing its inner source's data on the task pool at once; getData waits for it (or
// computes it here when no worker has started it). Dropping it cancels a task not yet started.
template <typename T>
class AsyncDataSource final : public DataSource<T> {
 public:
  explicit AsyncDataSource(std::unique_ptr<DataSource<T>> source)
      : task_(std::make_shared<DataTask<T>>(std::move(source))) {
    Task::run(task_);
  }
  ~AsyncDataSource() override { task_->cancel(); }

  std::shared_ptr<T> getData() const override {
    task_->wait(0);
    return task_->data();
  }

 private:
  std::shared_ptr<DataTask<T>> task_;
};

// Pixels made by an image generator when asked for.
class ImageGeneratorSource final : public DataSource<ImageBuffer> {
 public:
  // Null for a null generator. A generator that cannot decode asynchronously decodes now when
  // asyncDecoding is asked for; otherwise decoding is deferred, on the task pool with
  // asyncDecoding.
  static std::unique_ptr<DataSource<ImageBuffer>> MakeFrom(std::shared_ptr<ImageGenerator> generator,
                                                           bool tryHardware = true,
                                                           bool asyncDecoding = false);

  ImageGeneratorSource(std::shared_ptr<ImageGenerator> generator, bool tryHardware)
      : generator_(std::move(generator)), tryHardware_(tryHardware) {}
  std::shared_ptr<ImageBuffer> getData() const override { return generator_->onMakeBuffer(tryHardware_); }

 private:
  std::shared_ptr<ImageGenerator> generator_;
  bool tryHardware_ = true;
};

}  // namespace vexa
