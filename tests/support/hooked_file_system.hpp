// A file system for tests that passes every operation on to another one
// (the real one by default) and runs a hook just before the n-th operation
// of a chosen kind: one that throws std::bad_alloc stands for an allocation
// failing there (a sanitized build aborts on a real one), one that sets a
// flag for a signal arriving there.
//
//   HookedFileSystem fs(FileOperation::Write, 3, [] { throw std::bad_alloc(); });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "storage/file_layer.hpp"
#include "support/failing_file_system.hpp"

namespace quelmar {

class HookedFileSystem : public FileSystem {
 public:
  HookedFileSystem(FileOperation operation, int n, std::function<void()> hook,
                   std::unique_ptr<FileSystem> inner = MakeRealFileSystem())
      : inner_(std::move(inner)), state_(std::make_shared<State>()) {
    state_->operation = operation;
    state_->n = n;
    state_->hook = std::move(hook);
  }

  FileStatus Check(const std::string& name) override {
    state_->Before(FileOperation::Check);
    return inner_->Check(name);
  }
  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override {
    state_->Before(FileOperation::OpenForReading);
    return Wrap(inner_->OpenForReading(name));
  }
  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    state_->Before(FileOperation::OpenForWriting);
    return Wrap(inner_->OpenForWriting(name));
  }
  bool SameTarget(const std::string& a, const std::string& b) override {
    return inner_->SameTarget(a, b);
  }

 private:
  // Shared with the open channels.
  struct State {
    FileOperation operation;
    int n = 0;
    int count = 0;
    std::function<void()> hook;
    void Before(FileOperation op) {
      if (op != operation || ++count != n) return;
      hook();
    }
  };

  class Channel : public FileChannel {
   public:
    Channel(std::unique_ptr<FileChannel> inner, std::shared_ptr<State> state)
        : inner_(std::move(inner)), state_(std::move(state)) {}
    int ReadCharacter() override {
      state_->Before(FileOperation::Read);
      return inner_->ReadCharacter();
    }
    bool Write(std::string_view text) override {
      state_->Before(FileOperation::Write);
      return inner_->Write(text);
    }
    bool Close() override {
      state_->Before(FileOperation::Close);
      return inner_->Close();
    }
    void Discard() override { inner_->Discard(); }

   private:
    std::unique_ptr<FileChannel> inner_;
    std::shared_ptr<State> state_;
  };

  std::unique_ptr<FileChannel> Wrap(std::unique_ptr<FileChannel> channel) {
    if (!channel) return nullptr;
    return std::make_unique<Channel>(std::move(channel), state_);
  }

  std::unique_ptr<FileSystem> inner_;
  std::shared_ptr<State> state_;
};

}  // namespace quelmar
