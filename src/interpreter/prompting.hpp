// Prompting for the arguments a command line left out.
#pragma once

namespace quelmar {

struct Session;

// Asks for the remaining arguments one at a time, from where the parse of
// the command line stopped.
void PromptForArguments(Session& s);

}  // namespace quelmar
