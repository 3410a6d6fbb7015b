/*
 * Gathers written text in pending_; a flush shows the whole lines and leaves the rest for
 * TakePrompt or DeliverAll.
 */
#include "console/held_prompt_output.hpp"

namespace quelmar {

std::string HeldPromptOutput::TakePrompt() {
  std::string prompt;
  prompt.swap(pending_);
  return prompt;
}

void HeldPromptOutput::DeliverAll() {
  Show(pending_);
  pending_.clear();
}

HeldPromptOutput::int_type HeldPromptOutput::overflow(int_type ch) {
  if (ch != traits_type::eof()) pending_.push_back(static_cast<char>(ch));
  return traits_type::not_eof(ch);
}

std::streamsize HeldPromptOutput::xsputn(const char* text, std::streamsize n) {
  pending_.append(text, static_cast<std::size_t>(n));
  return n;
}

int HeldPromptOutput::sync() {
  // With "Done\nCommand: " pending, end is 4: five characters are shown and "Command: " stays.
  const std::size_t end = pending_.rfind('\n');
  if (end != std::string::npos) {
    Show(std::string_view(pending_).substr(0, end + 1));
    pending_.erase(0, end + 1);
  }
  return failed_ ? -1 : 0;
}

void HeldPromptOutput::Show(std::string_view text) {
  // A failure is permanent, and callers drop the text regardless.
  if (!failed_ && !text.empty() && !Deliver(text)) failed_ = true;
}

}  // namespace quelmar
