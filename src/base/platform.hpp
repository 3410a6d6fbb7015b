// What reading input needs of the system, where the native build and the
// WebAssembly build differ. Natively a wait for input is a ppoll, the one
// place where the caller lets the catchable signals in; the WebAssembly
// build gets no signals (node ends by them as it would end anyway), and
// its read blocks by itself.
#pragma once

#include <signal.h>

#include <string>

namespace quelmar {

// Waits until fd has something to read, or its end, with the signal mask
// `during` in force while it waits: 1 then, or -1 with errno (EINTR when a
// signal came). Without signals it returns 1 at once.
int WaitForInput(int fd, const sigset_t* during);

// Makes fd, opened by name and no regular file (a FIFO, a pipe through
// /dev/fd), read in order. Under node emscripten's library reads a file it
// opened at a position of its own, which a pipe refuses; natively there is
// nothing to do.
void ReadInOrder(int fd);

// What the system says of an errno value, in the words of the GNU C
// library on both builds: the WebAssembly build's own library words some
// of them differently.
std::string SystemErrorText(int error);

// Whether fd is a terminal. Under node the C library says so of every
// standard stream, so node itself is asked; in a page nothing is one.
bool IsTerminal(int fd);

}  // namespace quelmar
