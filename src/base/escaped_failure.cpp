#include "base/escaped_failure.hpp"

#include <exception>
#include <new>

namespace quelmar {

void ReportEscapedFailure(std::ostream& err, std::string_view ending) noexcept {
  const char* what = "an unexpected failure";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // A stream that throws (none of the program's does) must not take the
  // end of the run with it.
  try {
    err << "quelmar: ";
    // One line, whatever the exception's text holds.
    for (const char* c = what; *c != '\0'; ++c) err.put(*c == '\n' || *c == '\r' ? ' ' : *c);
    err << ending << '\n' << std::flush;
  } catch (...) {
  }
}

}  // namespace quelmar
