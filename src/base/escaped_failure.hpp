// What to say when an exception reaches the outermost step of a session or
// a job: an allocation that failed, or a fault of the program itself. No
// path of the program may end by an uncaught exception, which would skip
// the end of the run and lose what it holds open.
#pragma once

#include <ostream>
#include <string_view>

namespace quelmar {

// Only inside a catch block: writes one line, "quelmar: " and what the
// exception under way was, then ending (", the run ends here"), to err.
// Never throws.
void ReportEscapedFailure(std::ostream& err, std::string_view ending) noexcept;

}  // namespace quelmar
