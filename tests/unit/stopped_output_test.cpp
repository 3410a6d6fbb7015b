// Console writes once a signal has asked the run to end: each takes what
// the pipe has room for at once and drops the rest, never waiting for a
// reader. The stop flag cannot be cleared, so every case runs in a child
// process, which an alarm ends if a write waits.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "console/pipe_console.hpp"
#include "console/process_signals.hpp"

namespace quelmar {
namespace {

constexpr int kPage = 4096;

struct Case {
  const char* name;
  int freePages;  // of a pipe holding 16, the rest full of earlier output
  std::size_t textSize;
  bool readerGone;
  bool expectWritten;  // WriteAll's answer
  int expectBytes;     // what reached the pipe from the text
};

// Runs one case after a stop request; the exit code says what went wrong.
[[noreturn]] void RunAfterStop(const Case& c) {
  InstallSignalHandling();
  std::raise(SIGTERM);
  if (!StopRequested()) std::_Exit(10);
  int ends[2];
  if (pipe(ends) != 0 || fcntl(ends[0], F_SETPIPE_SZ, 16 * kPage) != 16 * kPage) std::_Exit(11);
  // Fill every page without waiting, then free the case's pages.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string page(kPage, '#');
  while (write(ends[1], page.data(), page.size()) == kPage) {
  }
  fcntl(ends[1], F_SETFL, 0);
  std::string sink(kPage, '\0');
  for (int i = 0; i < c.freePages; ++i) {
    if (read(ends[0], sink.data(), sink.size()) != kPage) std::_Exit(12);
  }
  int before = 0;
  ioctl(ends[0], FIONREAD, &before);
  if (c.readerGone) close(ends[0]);
  std::string text(c.textSize, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  alarm(5);
  const bool written = WriteAll(ends[1], text);
  alarm(0);
  if (written != c.expectWritten) std::_Exit(13);
  if (c.readerGone) std::_Exit(0);
  int after = 0;
  ioctl(ends[0], FIONREAD, &after);
  if (after - before != c.expectBytes) {
    std::fprintf(stderr, "%d bytes reached the pipe\n", after - before);
    std::_Exit(14);
  }
  // What did go is the text's beginning, in order, after the old output.
  std::string all(static_cast<std::size_t>(after), '\0');
  if (read(ends[0], all.data(), all.size()) != after) std::_Exit(15);
  const std::size_t old = static_cast<std::size_t>(before);
  if (all.substr(old) != text.substr(0, static_cast<std::size_t>(c.expectBytes))) std::_Exit(16);
  std::_Exit(0);
}

TEST(StoppedOutputTest, AWriteTakesTheRoomThereIsAndDropsTheRest) {
  const Case cases[] = {
      {"a full pipe takes nothing", 0, 1 << 16, false, true, 0},
      {"one free page takes one page", 1, 1 << 16, false, true, kPage},
      {"three free pages take three", 3, 1 << 16, false, true, 3 * kPage},
      {"a text with room goes whole", 16, 10000, false, true, 10000},
      {"a gone reader is a refusal", 16, 10000, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(RunAfterStop(c), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace quelmar
