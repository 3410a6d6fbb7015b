#include "interpreter/process_signals.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quelmar {
namespace {

// A signal handler can only reach a flag; this is that flag.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

void Handle(int signal, void (*handler)(int)) {
  // A signal the caller chose to ignore (nohup, a background job) stays
  // ignored.
  struct sigaction previous {};
  if (handler != SIG_IGN && sigaction(signal, nullptr, &previous) == 0 &&
      previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No restart: a wait for input must return to see the flag.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandling(bool interruptEndsRun) {
  Handle(SIGXFSZ, SIG_IGN);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGTERM, OnStopSignal);
  Handle(SIGHUP, OnStopSignal);
  if (interruptEndsRun) Handle(SIGINT, OnStopSignal);
}

int StopSignal() { return stopSignal; }

bool StopRequested() { return stopSignal != 0; }

WaitResult WaitUntilReadable(int fd) {
  // The stop signals are held back from the test of the flag until the
  // wait itself lets them in, so that none can slip in between and leave
  // the program waiting for input that may never come.
  const sigset_t stops = StopSignals();
  sigset_t waiting;
  sigprocmask(SIG_BLOCK, &stops, &waiting);
  WaitResult result = WaitResult::Stopped;
  if (!StopRequested()) {
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    const int ready = ppoll(&entry, 1, nullptr, &waiting);
    if (ready > 0) {
      result = WaitResult::Readable;
    } else if (ready < 0 && errno == EINTR) {
      result = StopRequested() ? WaitResult::Stopped : WaitResult::Interrupted;
    } else {
      result = WaitResult::Failed;
    }
  }
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  return result;
}

void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // A signal whose default action does not end the process.
  std::_Exit(128 + signal);
}

}  // namespace quelmar
