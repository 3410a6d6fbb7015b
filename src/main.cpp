#include <iostream>

#include "interpreter/base/session.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/terminal_console.hpp"
#include "storage/file_layer.hpp"

int main() {
  if (quelmar::AtTerminal()) {
    // Line editing only where a person types; piped input and output stay
    // plain, byte for byte.
    quelmar::TerminalOutput output;
    quelmar::TerminalInput input(output);
    std::istream in(&input);
    std::ostream out(&output);
    quelmar::Session session(in, out, quelmar::MakeRealFileSystem());
    input.SetWorkspace(&session.workspace);
    const int status = quelmar::RunSession(session);
    out.flush();
    return status;
  }
  std::ios::sync_with_stdio(false);
  quelmar::Session session(std::cin, std::cout, quelmar::MakeRealFileSystem());
  return quelmar::RunSession(session);
}
