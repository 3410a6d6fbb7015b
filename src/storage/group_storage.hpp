// Group storage: Append and Get, and the end-of-run step.
#pragma once

namespace quelmar {

struct Session;

// The group storage file may be read, or does not exist.
bool GroupStorageReadable(Session& s);

// Besides, the temporary storage file may be written, or an earlier Append
// of this run already holds it open.
bool GroupStorageAppendable(Session& s);

// Called once after the last command of the run. False when what this run
// appended could not be kept.
bool EndOfRunGroupStorage(Session& s);

}  // namespace quelmar
