// A file system for tests that passes every operation on to another one
// (the real one by default) and makes the n-th operation of a chosen kind
// fail, as a full disk or a broken medium would.
//
//   auto fs = std::make_unique<FailingFileSystem>();
//   fs->FailAt(FileOperation::Write, 3);   // the third write from now fails
//   session.fileSystem = std::move(fs);
//
// A failed status query answers "valid name, nothing else"; a failed open
// gives no file; a failed read gives kReadFailure; a failed write writes
// nothing; a failed close discards the file underneath, so a file being
// written leaves the old file as it was, exactly as a real failure does.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "storage/file_layer.hpp"

namespace quelmar {

enum class FileOperation { Check, OpenForReading, OpenForWriting, Read, Write, Close };

class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(std::unique_ptr<FileSystem> inner = MakeRealFileSystem())
      : inner_(std::move(inner)), state_(std::make_shared<State>()) {}

  // The n-th operation of this kind from now on fails (n >= 1); 0 stops
  // failing. Only the one operation fails; later ones succeed again.
  void FailAt(FileOperation operation, int n) {
    state_->failAt[Index(operation)] = n == 0 ? 0 : state_->count[Index(operation)] + n;
  }
  // How many operations of this kind were asked for so far.
  int Count(FileOperation operation) const { return state_->count[Index(operation)]; }

  FileStatus Check(const std::string& name) override {
    if (state_->Fails(FileOperation::Check)) return FileStatus{true, false, false, false};
    return inner_->Check(name);
  }
  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override {
    if (state_->Fails(FileOperation::OpenForReading)) return nullptr;
    return Wrap(inner_->OpenForReading(name));
  }
  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    if (state_->Fails(FileOperation::OpenForWriting)) return nullptr;
    return Wrap(inner_->OpenForWriting(name));
  }
  // Counted, and made to fail, as an OpenForWriting.
  std::unique_ptr<FileChannel> OpenForCreating(const std::string& name) override {
    if (state_->Fails(FileOperation::OpenForWriting)) return nullptr;
    return Wrap(inner_->OpenForCreating(name));
  }
  bool SameTarget(const std::string& a, const std::string& b) override {
    return inner_->SameTarget(a, b);
  }

 private:
  static constexpr std::size_t kKinds = 6;
  static std::size_t Index(FileOperation operation) { return static_cast<std::size_t>(operation); }

  // Shared with the open channels, which may outlive a moved-from pointer.
  struct State {
    std::array<int, kKinds> count{};
    std::array<int, kKinds> failAt{};
    bool Fails(FileOperation operation) {
      const std::size_t i = Index(operation);
      return ++count[i] == failAt[i];
    }
  };

  class Channel : public FileChannel {
   public:
    Channel(std::unique_ptr<FileChannel> inner, std::shared_ptr<State> state)
        : inner_(std::move(inner)), state_(std::move(state)) {}
    int ReadCharacter() override {
      if (state_->Fails(FileOperation::Read)) return kReadFailure;
      return inner_->ReadCharacter();
    }
    bool Write(std::string_view text) override {
      if (state_->Fails(FileOperation::Write)) return false;
      return inner_->Write(text);
    }
    bool Close() override {
      if (state_->Fails(FileOperation::Close)) {
        inner_->Discard();
        return false;
      }
      return inner_->Close();
    }
    void Discard() override { inner_->Discard(); }
    bool NameTaken() const override { return inner_->NameTaken(); }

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
