// MAIN, INIT and EXEC: starting a session, the read-execute loop and the
// dispatch of a parsed command to its module.
#pragma once

#include <ostream>

#include "base/types.hpp"

namespace quelmar {

struct Session;

// 10 raised to places, as e^(ln 10 * places) in extended precision,
// rounded to a single-precision real.
Real RoundingScaleFor(int places);

// Sets the settings to their start values and writes the banner.
void InitialiseSession(Session& s);

// Echoes the parsed command when it should be, then runs its module.
void ExecuteCommand(Session& s);

// A whole run: banner, commands until Quit or the end of the input, the
// end-of-run step. Returns the exit status: 0, or 1 when the output could
// not be written or what this run appended could not be kept, or when an
// exception (an allocation that failed) ended the run as the end of the
// input does; that is said in one line on err. The second form says it
// nowhere, for callers that look at the status alone.
int RunSession(Session& s, std::ostream& err);
int RunSession(Session& s);

}  // namespace quelmar
