#include <iostream>

#include "interpreter/main_loop.hpp"
#include "interpreter/session.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  quelmar::Session session(std::cin, std::cout);
  return quelmar::RunSession(session);
}
