// Reading a command: the prompt, the command word and the parse of its
// arguments.
#pragma once

namespace quelmar {

struct Session;

// GET: reads, recognises and parses one command, starting it with a fresh
// command state.
void GetCommand(Session& s);

}  // namespace quelmar
