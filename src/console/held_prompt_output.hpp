// Output for a line editor: complete lines are delivered at once, and the
// text after the last line end (a prompt) is held back on a flush, because
// the editor must draw the prompt itself to redraw the line properly.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace quelmar {

class HeldPromptOutput : public std::streambuf {
 public:
  // The held-back text, which is now the line editor's to show.
  std::string TakePrompt();

 protected:
  // Shows the text; false once the screen takes nothing more, after which
  // nothing more is delivered and every flush fails.
  virtual bool Deliver(std::string_view text) = 0;
  // For the destructors of the derived classes (a base destructor cannot
  // reach Deliver): whatever is still held, the last prompt included.
  void DeliverAll();

  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize n) override;
  int sync() override;

 private:
  void Show(std::string_view text);
  std::string pending_;
  bool failed_ = false;
};

}  // namespace quelmar
