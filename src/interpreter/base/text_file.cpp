/*
 * Reads a channel one character at a time with up to two characters of lookahead, or writes text
 * to it, where one failed write makes Close discard the channel instead of completing it.
 */
#include "interpreter/base/file_system.hpp"

namespace quelmar {

TextFile::TextFile(std::unique_ptr<FileChannel> channel, Mode mode, std::string name)
    : channel_(std::move(channel)), mode_(mode), name_(std::move(name)) {}

TextFile::~TextFile() {
  // Close releases the channel, so this discards only a file that was never closed.
  if (channel_) channel_->Discard();
}

int TextFile::Peek(int ahead) {
  if (mode_ != Mode::Reading || !channel_ || ahead < 0 || ahead > 1) return kReadFailure;
  while (lookaheadCount_ <= ahead) {
    // The end of the file and a failure stand for good: nothing is read
    // beyond them.
    if (lookaheadCount_ > 0 && lookahead_[lookaheadCount_ - 1] < 0) {
      return lookahead_[lookaheadCount_ - 1];
    }
    lookahead_[lookaheadCount_++] = channel_->ReadCharacter();
  }
  return lookahead_[ahead];
}

void TextFile::Advance() {
  if (Peek() < 0) return;
  // A second waiting character moves to the front; with just one, the count falls to 0 and Peek
  // reads afresh.
  lookahead_[0] = lookahead_[1];
  --lookaheadCount_;
}

bool TextFile::Put(std::string_view text) {
  if (mode_ != Mode::Writing || !channel_ || writeFailed_) return false;
  if (!channel_->Write(text)) writeFailed_ = true;
  return !writeFailed_;
}

bool TextFile::Close() {
  if (!channel_) return false;
  bool ok = false;
  if (writeFailed_) {
    channel_->Discard();
  } else {
    ok = channel_->Close();
  }
  channel_.reset();
  return ok;
}

}  // namespace quelmar
