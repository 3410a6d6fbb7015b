// Group storage: Append and Get, and the end-of-run step.
#pragma once

namespace quelmar {

struct Session;

// Called once after the last command of the run.
void EndOfRunGroupStorage(Session& s);

}  // namespace quelmar
