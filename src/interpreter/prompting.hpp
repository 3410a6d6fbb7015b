// Prompting for missing arguments and the echo of a command in full.
#pragma once

namespace quelmar {

struct Session;

// Writes the command in full English from its template and its records.
void EchoCommand(Session& s);

}  // namespace quelmar
