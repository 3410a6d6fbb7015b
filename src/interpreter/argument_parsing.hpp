// Turning the argument text of a command line into checked argument
// records: tokenising, matching spec items, parsing, checking, finishing.
#pragma once

namespace quelmar {

struct Session;

// Steps after the command word: tokenise the arguments, satisfy the spec
// items from the tokens, and prompt for what is missing.
void ParseCommandLine(Session& s);

}  // namespace quelmar
