// The export job when the platform fails on the way: a read, an open, a
// write or the close, and when it is stopped or an exception ends it. The
// old output file stays as it was with no temporary file left beside it.
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/export_command.hpp"
#include "support/failing_file_system.hpp"
#include "support/hooked_file_system.hpp"
#include "support/temporary_folder.hpp"

namespace quelmar {
namespace {

TEST(ExportCommandTest, PlatformFailuresKeepTheOldFile) {
  // A matrix file that cannot be read is refused (2); an output that cannot
  // be written is a failure (1).
  const struct {
    FileOperation operation;
    int n;  // the n-th operation of its kind fails
    int status;
    const char* message;
  } cases[] = {
      {FileOperation::OpenForReading, 1, 2, "quelmar: A.MAT: the file could not be read\n"},
      {FileOperation::Read, 1, 2, "quelmar: A.MAT: the file could not be read\n"},
      {FileOperation::OpenForWriting, 1, 1, "quelmar: out.csv: the file could not be written\n"},
      {FileOperation::Write, 1, 1, "quelmar: out.csv: the file could not be written\n"},
      // The first close is the matrix file's, once it has been read.
      {FileOperation::Close, 2, 1, "quelmar: out.csv: the file could not be written\n"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    folder.WriteText("A.MAT", "1 2 0.5 -3\n");
    folder.WriteText("out.csv", "old\n");
    FailingFileSystem fs;
    fs.FailAt(c.operation, c.n);
    const ExportOutcome outcome = ExportMatrixFile(fs, "A.MAT", "out.csv", true);
    EXPECT_EQ(outcome.status, c.status) << c.message;
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(folder.ReadText("out.csv"), "old\n") << c.message;
    EXPECT_EQ(folder.FolderContents(), (std::vector<std::string>{"A.MAT", "out.csv"}))
        << c.message;
  }
}

// The flag a stop signal would raise, for the job's stop callback.
bool stopAsked = false;
bool StopAsked() { return stopAsked; }

TEST(ExportCommandTest, AStopOrAnExceptionBeforeTheFileIsInPlaceKeepsTheOldFile) {
  const std::string stopped = "quelmar: out.csv: not written: the job was stopped\n";
  const std::string thrown =
      "quelmar: out of memory: the job ends, with no file half-written\n";
  const struct {
    FileOperation operation;
    int n;      // the hook runs before the n-th operation of its kind
    bool stop;  // else it throws
    const std::string& message;
  } cases[] = {
      // The first check is the matrix file's, the second the output's.
      {FileOperation::Check, 2, true, stopped},
      {FileOperation::Write, 1, true, stopped},
      {FileOperation::Read, 3, false, thrown},
      {FileOperation::Write, 1, false, thrown},
  };
  for (const WrittenFiles written : {WrittenFiles::UnnamedWherePossible, WrittenFiles::Named}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.operation)) + " " + std::to_string(c.n) +
                   (written == WrittenFiles::Named ? " named" : " unnamed"));
      TemporaryFolder folder;
      folder.WriteText("A.MAT", "1 2 0.5 -3\n");
      folder.WriteText("out.csv", "old\n");
      stopAsked = false;
      bool ran = false;
      HookedFileSystem fs(c.operation, c.n, [&ran, stop = c.stop] {
        ran = true;
        if (!stop) throw std::bad_alloc();
        stopAsked = true;
      }, MakeRealFileSystem(written));
      const ExportOutcome outcome = ExportMatrixFile(fs, "A.MAT", "out.csv", true, StopAsked);
      EXPECT_TRUE(ran);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.message, c.message);
      EXPECT_EQ(folder.ReadText("out.csv"), "old\n");
      EXPECT_EQ(folder.FolderContents(), (std::vector<std::string>{"A.MAT", "out.csv"}));
    }
  }
  stopAsked = false;
}

TEST(ExportCommandTest, WithoutFailuresTheFileIsReplaced) {
  TemporaryFolder folder;
  folder.WriteText("A.MAT", "1 2 0.5 -3\n");
  folder.WriteText("out.csv", "old\n");
  FailingFileSystem fs;
  const ExportOutcome outcome = ExportMatrixFile(fs, "A.MAT", "out.csv", true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.message, "Wrote out.csv: 1 x 2 matrix from A.MAT\n");
  EXPECT_EQ(folder.ReadText("out.csv"), "0.5,-3\n");
}

}  // namespace
}  // namespace quelmar
