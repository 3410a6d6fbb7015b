// The signals a run must survive or end by in good order. A signal that
// ends the run (SIGTERM, SIGHUP, and SIGINT when the input is not a
// terminal) is only recorded: the program reads it as the end of the input
// at its next wait for input, so the current command finishes or is
// canceled there, the end-of-run step completes the group storage, every
// temporary file goes, and the process then ends by that same signal. The
// --import and --export jobs look at it before their new file takes the
// old one's place, and abandon the file.
// SIGXFSZ and SIGPIPE are ignored, so that a file over the size limit and
// an output nobody reads fail as writes, with their reports.
#pragma once

#include <csignal>

namespace quelmar {

// Installs the dispositions of every mode, as the first thing the program
// does: SIGXFSZ and SIGPIPE ignored, SIGTERM, SIGHUP and SIGINT recorded as
// a request to stop. A signal the caller set to be ignored (nohup, a
// background job) stays ignored.
void InstallSignalHandling();

// SIGINT takes back the disposition it had when the program started: a
// session whose commands are typed at a terminal is not ended by Ctrl-C
// (the line editor, where there is one, installs its own handler).
void GiveBackInterrupt();

// The signal that asked the run to end, or 0.
int StopSignal();
bool StopRequested();

enum class WaitResult { Readable, Stopped, Interrupted, Failed };

// Waits until fd can be read or a signal arrives. A signal that ends the
// run gives Stopped, whether it came before or during the wait; another
// signal gives Interrupted.
WaitResult WaitUntilReadable(int fd);

// Ends the process by the signal, with its default action, so that the
// caller sees the status that signal gives.
[[noreturn]] void EndBySignal(int signal);

}  // namespace quelmar
