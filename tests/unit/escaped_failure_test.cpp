// An exception out of a command (an allocation that fails, thrown here from
// the file system seam) ends the run as the end of the input does: the
// temporary storage file is completed with its notices, or dropped whole
// when the exception cut one of its records in two, one line goes to the
// error stream and the status is 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "interpreter/main_loop.hpp"
#include "support/failing_file_system.hpp"
#include "support/hooked_file_system.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

constexpr const char* kAppends = "ide 2 a\nappend a\n";
constexpr const char* kOutOfMemory =
    "quelmar: out of memory: the run ends as at the end of the input\n";
constexpr const char* kNotices =
    "Be sure to kill the group storage file.\n"
    "Be sure to rename the temporary storage file as the group storage file.\n";

struct Outcome {
  int status = 0;
  std::string output;
  std::string errors;
};

// Lends a file system to a session, which would otherwise own it.
class Lent : public FileSystem {
 public:
  explicit Lent(FileSystem& fs) : fs_(fs) {}
  FileStatus Check(const std::string& name) override { return fs_.Check(name); }
  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override {
    return fs_.OpenForReading(name);
  }
  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    return fs_.OpenForWriting(name);
  }
  bool SameTarget(const std::string& a, const std::string& b) override {
    return fs_.SameTarget(a, b);
  }

 private:
  FileSystem& fs_;
};

Outcome Play(const std::string& typed, FileSystem& files) {
  TypedSession run(typed);
  run.s.fileSystem = std::make_unique<Lent>(files);
  std::ostringstream err;
  Outcome outcome;
  outcome.status = RunSession(run.s, err);
  outcome.output = run.Output();
  outcome.errors = err.str();
  return outcome;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(EscapedFailureTest, AfterAnAppendTheRunEndsWithTemporaryStorageComplete) {
  // What an Append run leaves when it ends well.
  std::string appended;
  {
    TemporaryFolder folder;
    ASSERT_EQ(Play(kAppends, *MakeRealFileSystem()).status, 0);
    appended = folder.ReadText("TEMP.DAT");
  }
  ASSERT_FALSE(appended.empty());
  const struct {
    const char* command;
    const char* file;  // made beforehand, for the command to read
    const char* text;
    FileOperation operation;
    int n;
  } cases[] = {
      {"ret 'X.MAT' b", "X.MAT", "1 2 5 6\n", FileOperation::OpenForReading, 1},
      {"ret 'X.MAT' b", "X.MAT", "1 2 5 6\n", FileOperation::Read, 4},
      {"help list", "HELPINF.HLP", "       LIST -- here\n          Text.\n",
       FileOperation::OpenForReading, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TemporaryFolder folder;
    folder.WriteText(c.file, c.text);
    bool thrown = false;
    HookedFileSystem files(c.operation, c.n, [&thrown] {
      thrown = true;
      throw std::bad_alloc();
    });
    const Outcome outcome = Play(std::string(kAppends) + c.command + "\nide 3 c\nlist\n", files);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, kOutOfMemory);
    // The notices are the last the console says: no later command ran.
    EXPECT_TRUE(EndsWith(outcome.output, kNotices)) << outcome.output;
    EXPECT_EQ(folder.ReadText("TEMP.DAT"), appended);
  }
}

TEST(EscapedFailureTest, AnAppendCutShortLeavesNoTemporaryStorage) {
  // Two Appends and the terminator: every write of the temporary storage
  // file in turn throws. Half a record must never be completed.
  const std::string typed = "ide 2 a\nappend a\nappend a\n";
  int writes = 0;
  {
    TemporaryFolder folder;
    FailingFileSystem counting;
    ASSERT_EQ(Play(typed, counting).status, 0);
    writes = counting.Count(FileOperation::Write);
  }
  ASSERT_GT(writes, 20);
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    TemporaryFolder folder;
    folder.WriteText("TEMP.DAT", "old\n");
    bool thrown = false;
    HookedFileSystem files(FileOperation::Write, k, [&thrown] {
      thrown = true;
      throw std::bad_alloc();
    });
    const Outcome outcome = Play(typed + "ide 3 c\n", files);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
    EXPECT_EQ(folder.ReadText("TEMP.DAT"), "old\n");
    EXPECT_EQ(folder.FolderContents(), std::vector<std::string>{"TEMP.DAT"});
  }
}

}  // namespace
}  // namespace quelmar
