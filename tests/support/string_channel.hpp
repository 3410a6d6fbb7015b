// A file held in a string, for tests and fuzz targets: reads give the text
// from its start, writes append to it; closing and discarding change
// nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/file_system.hpp"

namespace quelmar {

class StringChannel : public FileChannel {
 public:
  explicit StringChannel(std::string& text) : text_(text) {}
  int ReadCharacter() override {
    if (next_ == text_.size()) return kEndOfFile;
    return static_cast<unsigned char>(text_[next_++]);
  }
  bool Write(std::string_view text) override {
    text_ += text;
    return true;
  }
  bool Close() override { return true; }
  void Discard() override {}

 private:
  std::string& text_;
  std::size_t next_ = 0;
};

}  // namespace quelmar
