// The real program killed (SIGKILL) at moments spread over a run that
// writes a large file: whenever it dies, the file written is either the old
// one, byte for byte, or the complete new one, and no part of a file is
// left under a hidden name. A file being written has no name; only in the
// instant between its link under a hidden name and the rename over the
// target can a kill leave it behind, and then it is the complete new text.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temporary_folder.hpp"

namespace quelmar {
namespace {

using Clock = std::chrono::steady_clock;

// Kills per kind of run; together they stay within a few seconds.
constexpr int kKills = 30;

class KilledWritesTest : public ::testing::Test, public TemporaryFolder {
 protected:
  // Starts the program in this folder on the input file IN.TXT, output
  // discarded; returns its process id.
  static pid_t Start() {
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open("IN.TXT", O_RDONLY);
      const int null = open("/dev/null", O_WRONLY);
      if (in < 0 || null < 0 || dup2(in, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
        _exit(127);
      }
      execl(QUELMAR_PROGRAM, QUELMAR_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  // A whole run; returns how long it took.
  static Clock::duration RunToEnd() {
    const Clock::time_point begin = Clock::now();
    const pid_t pid = Start();
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return Clock::now() - begin;
  }

  // A run killed after delay, or at its end if it ended sooner.
  static void RunAndKill(Clock::duration delay) {
    const pid_t pid = Start();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    const timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
  }

  // The program writes `target` on `input`, replacing `old`. The files in
  // `others` are there before and must stay as they are.
  void KillWhileWriting(const std::string& input, const std::string& target,
                        const std::string& old,
                        const std::vector<std::pair<std::string, std::string>>& others = {}) {
    WriteText("IN.TXT", input);
    for (const auto& [name, text] : others) WriteText(name, text);
    std::vector<std::string> listing = {"IN.TXT", target};
    for (const auto& other : others) listing.push_back(other.first);
    std::sort(listing.begin(), listing.end());

    // The complete new file, and how long a whole run takes at the most
    // (the quickest of a few, since a first run may be slowed by a cold
    // start).
    Clock::duration whole = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      WriteText(target, old);
      whole = std::min(whole, RunToEnd());
    }
    const std::string complete = ReadText(target);
    ASSERT_NE(complete, old);
    ASSERT_EQ(FolderContents(), listing);

    int keptOld = 0;
    for (int k = 0; k < kKills; ++k) {
      // Moments spread evenly over the run, from its start to beyond its
      // end, so that some land in every stage of writing.
      const Clock::duration delay = whole * (2 * k + 1) / (2 * kKills - 4);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(delay).count();
      SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(us) + " us");
      WriteText(target, old);
      RunAndKill(delay);
      const std::string now = ReadText(target);
      EXPECT_TRUE(now == old || now == complete) << now.size() << " bytes";
      if (now == old) ++keptOld;
      for (const auto& [name, text] : others) EXPECT_EQ(ReadText(name), text) << name;
      std::vector<std::string> left;
      for (const std::string& name : FolderContents()) {
        if (!std::binary_search(listing.begin(), listing.end(), name)) left.push_back(name);
      }
      EXPECT_LE(left.size(), 1u) << left.front();
      for (const std::string& name : left) {
        const bool inTheInstant = name.starts_with("." + target + ".") && now == old &&
                                  ReadText(name) == complete;
        EXPECT_TRUE(inTheInstant) << name << " left, " << ReadText(name).size() << " bytes";
        unlink(name.c_str());  // so that each kill is judged alone
      }
    }
    // Some kills came before the new file was complete.
    EXPECT_GT(keptOld, 0);
  }
};

TEST_F(KilledWritesTest, ALargeStore) {
  KillWhileWriting("ide 64 a\nstore 'W.WOR'\n", "W.WOR", "an older workspace file\n");
}

TEST_F(KilledWritesTest, ALargeSave) {
  KillWhileWriting("ide 45 a\nsave a 'A.MAT'\n", "A.MAT", "an older matrix file\n");
}

TEST_F(KilledWritesTest, AppendsToGroupStorage) {
  std::string input = "ide 20 a\n";
  for (int k = 0; k < 10; ++k) input += "append a\n";
  const std::string group =
      "             1              1\n 7.000000000E+00 \n             0              0\n";
  KillWhileWriting(input, "TEMP.DAT", "an older temporary storage file\n", {{"GROUP.DAT", group}});
}

}  // namespace
}  // namespace quelmar
