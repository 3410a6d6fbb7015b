#include "console/process_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/platform.hpp"

namespace quelmar {
namespace {

// A signal handler can only reach a flag; this is that flag.
volatile std::sig_atomic_t stopSignal = 0;

// SIGINT as the program found it, for GiveBackInterrupt.
struct sigaction interruptAtStart {};
bool interruptTaken = false;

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

// True when the handler was installed; previous: the disposition before.
bool Handle(int signal, void (*handler)(int), struct sigaction& previous) {
  // A signal the caller chose to ignore (nohup, a background job) stays
  // ignored.
  if (sigaction(signal, nullptr, &previous) != 0) return false;
  if (handler != SIG_IGN && previous.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No restart: a wait for input must return to see the flag.
  action.sa_flags = 0;
  return sigaction(signal, &action, nullptr) == 0;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction previous {};
  (void)Handle(signal, handler, previous);
}

}  // namespace

void InstallSignalHandling() {
  Handle(SIGXFSZ, SIG_IGN);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGTERM, OnStopSignal);
  Handle(SIGHUP, OnStopSignal);
  interruptTaken = Handle(SIGINT, OnStopSignal, interruptAtStart);
}

void GiveBackInterrupt() {
  if (!interruptTaken) return;
  interruptTaken = false;
  // A Ctrl-C already recorded stays recorded: the run ends at once with
  // its status, as the default action would have ended it.
  sigaction(SIGINT, &interruptAtStart, nullptr);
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
    const int ready = WaitForInput(fd, &waiting);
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
