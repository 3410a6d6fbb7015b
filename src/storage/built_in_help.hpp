// The help files as they were when the program was built, for a program
// run where no help file can be found on disk.
#pragma once

#include <string_view>

namespace quelmar {

// The text of the help file of that name (HELPCOM.HLP, ...), or an empty
// view when there is none.
std::string_view BuiltInHelpFile(std::string_view name);

}  // namespace quelmar
