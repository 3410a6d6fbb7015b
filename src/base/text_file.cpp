/*
 * Buffers bytes read from a channel and hands written text straight to it. A failed write sticks:
 * later writes are refused and closing discards the channel. Closing releases the channel, so a
 * second close returns false.
 */
#include "base/file_system.hpp"

#include <cstring>

namespace quelmar {

TextFile::TextFile(std::unique_ptr<FileChannel> channel, Mode mode, std::string name)
    : channel_(std::move(channel)), mode_(mode), name_(std::move(name)) {}

// A file never closed is discarded, not committed.
TextFile::~TextFile() {
  if (channel_) channel_->Discard();
}

int TextFile::PeekBeyondBuffer(int ahead) {
  if (mode_ != Mode::Reading || !channel_ || ahead < 0 || ahead > 1) return kReadFailure;
  while (next_ + ahead >= filled_) {
    // The end of the file and a failure stand for good: nothing is read
    // beyond them.
    if (end_ != 0) return end_;
    // Unread bytes move to the front to make room: with next_ 5, filled_ 6 and ahead 1, one byte
    // is kept and reading appends after it.
    if (next_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + next_, static_cast<std::size_t>(filled_ - next_));
      filled_ -= next_;
      next_ = 0;
    }
    const int n = channel_->ReadSome(buffer_.data() + filled_, static_cast<int>(buffer_.size()) - filled_);
    if (n > 0) {
      filled_ += n;
    } else {
      end_ = n < 0 ? n : kReadFailure;
    }
  }
  // Unsigned, so byte 0xFF gives 255, not a negative result.
  return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(next_ + ahead)]);
}

bool TextFile::Put(std::string_view text) {
  if (mode_ != Mode::Writing || !channel_ || writeFailed_) return false;
  if (!channel_->Write(text)) writeFailed_ = true;
  return !writeFailed_;
}

bool TextFile::Close() { return CloseUnless(nullptr); }

bool TextFile::CloseUnless(bool (*abandon)()) {
  if (!channel_) return false;
  bool ok = false;
  if (writeFailed_) {
    channel_->Discard();
  } else {
    ok = channel_->CloseUnless(abandon);
    // Must be asked before the reset below destroys the channel.
    nameTaken_ = !ok && channel_->NameTaken();
  }
  channel_.reset();
  return ok;
}

}  // namespace quelmar
