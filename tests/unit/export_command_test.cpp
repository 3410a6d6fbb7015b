// The export job when the platform fails on the way: a read, an open, a
// write or the close. Each is refused with status 2, and the old output
// file stays as it was with no temporary file left beside it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/export_command.hpp"
#include "support/failing_file_system.hpp"
#include "support/temporary_folder.hpp"

namespace quelmar {
namespace {

TEST(ExportCommandTest, PlatformFailuresKeepTheOldFile) {
  const struct {
    FileOperation operation;
    int n;  // the n-th operation of its kind fails
    const char* message;
  } cases[] = {
      {FileOperation::OpenForReading, 1, "quelmar: A.MAT: the file could not be read\n"},
      {FileOperation::Read, 1, "quelmar: A.MAT: the file could not be read\n"},
      {FileOperation::OpenForWriting, 1, "quelmar: out.csv: the file could not be written\n"},
      {FileOperation::Write, 1, "quelmar: out.csv: the file could not be written\n"},
      // The first close is the matrix file's, once it has been read.
      {FileOperation::Close, 2, "quelmar: out.csv: the file could not be written\n"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    folder.WriteText("A.MAT", "1 2 0.5 -3\n");
    folder.WriteText("out.csv", "old\n");
    FailingFileSystem fs;
    fs.FailAt(c.operation, c.n);
    const ExportOutcome outcome = ExportMatrixFile(fs, "A.MAT", "out.csv", true);
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(folder.ReadText("out.csv"), "old\n") << c.message;
    EXPECT_EQ(folder.FolderContents(), (std::vector<std::string>{"A.MAT", "out.csv"}))
        << c.message;
  }
}

TEST(ExportCommandTest, WithoutFailuresTheFileIsReplaced) {
  TemporaryFolder folder;
  folder.WriteText("A.MAT", "1 2 0.5 -3\n");
  folder.WriteText("out.csv", "old\n");
  FailingFileSystem fs;
  const ExportOutcome outcome = ExportMatrixFile(fs, "A.MAT", "out.csv", true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.message, "wrote the 1 x 2 matrix of A.MAT to out.csv\n");
  EXPECT_EQ(folder.ReadText("out.csv"), "0.5,-3\n");
}

}  // namespace
}  // namespace quelmar
