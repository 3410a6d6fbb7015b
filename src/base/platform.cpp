/*
 * Waits for input, tests for a terminal and words system errors, with one set of definitions for
 * WebAssembly and one for native builds. The native wait blocks in ppoll; the other returns at
 * once and leaves the blocking to the read.
 */
#include "base/platform.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace quelmar {

#ifdef __EMSCRIPTEN__

// The node descriptor behind fd, asked of node's own tty module.
EM_JS(int, NodeIsTerminal, (int fd), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
  var stream = FS.getStream(fd);
  return stream && stream.nfd !== undefined && require('tty').isatty(stream.nfd) ? 1 : 0;
});

// Clearing seekable keeps the library from passing a file position with each read; an fd without a
// stream is left alone.
EM_JS(void, NodeReadInOrder, (int fd), {
  var stream = FS.getStream(fd);
  if (stream) stream.seekable = false;
});

int WaitForInput(int, const sigset_t*) { return 1; }

void ReadInOrder(int fd) { NodeReadInOrder(fd); }

bool IsTerminal(int fd) { return NodeIsTerminal(fd) != 0; }

std::string SystemErrorText(int error) {
  switch (error) {
    case EIO: return "Input/output error";
    case ENOMEM: return "Cannot allocate memory";
    case EBUSY: return "Device or resource busy";
    case EXDEV: return "Invalid cross-device link";
    case EMFILE: return "Too many open files";
    case ESPIPE: return "Illegal seek";
    case ENAMETOOLONG: return "File name too long";
    case ELOOP: return "Too many levels of symbolic links";
    case EOVERFLOW: return "Value too large for defined data type";
    case EDQUOT: return "Disk quota exceeded";
    case EOPNOTSUPP: return "Operation not supported";
    case EILSEQ: return "Invalid or incomplete multibyte or wide character";
    default: return std::strerror(error);
  }
}

#else

// The null timeout means no time limit, and ppoll swaps the mask in atomically, so a signal
// blocked until then cannot slip by just before the wait.
int WaitForInput(int fd, const sigset_t* during) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  const int ready = ppoll(&entry, 1, nullptr, during);
  // A hang-up also counts as ready, so a closed pipe ends the wait.
  return ready > 0 ? 1 : -1;
}

void ReadInOrder(int) {}

bool IsTerminal(int fd) { return isatty(fd) != 0; }

std::string SystemErrorText(int error) { return std::strerror(error); }

#endif

}  // namespace quelmar
