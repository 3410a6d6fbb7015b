// Group storage: files that break the format, and the platform failing
// while the group storage file is read or the temporary storage file is
// written. Whatever goes wrong, GROUP.DAT is only read, an older TEMP.DAT
// is replaced only by a complete new one, and the end-of-run notices are
// written only for a temporary storage file that was written completely.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/group_storage.hpp"
#include "support/failing_file_system.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotices =
    "Be sure to kill the group storage file.\n"
    "Be sure to rename the temporary storage file as the group storage file.\n";
constexpr const char* kIllegal = "\nCommand canceled : There is illegal data in the file.\n";
constexpr const char* kNoSuch = "\nCommand canceled : There is no such matrix in group storage.\n";
constexpr const char* kNotWritten =
    "\nCommand canceled : The file could not be written.\n"
    "Nothing appended in this run is kept.\n";
constexpr const char* kNotRead = "\nCommand canceled : The file could not be read.\n";
constexpr const char* kOldTemp = "an older temporary storage file\n";

// The records of a 1 x 2 matrix (1 2) and of a 1 x 1 matrix (7), as the
// writer gives them.
constexpr const char* kRecordA = "             1              2\n 1.000000000E+00  2.000000000E+00 \n";
constexpr const char* kRecordB = "             1              1\n 7.000000000E+00 \n";
constexpr const char* kTerminator = "             0              0\n";

class GroupStorageTest : public TypedSessionTest, public TemporaryFolder {
 protected:
  void SetUp() override { failing_ = &UseFileSystem(std::make_unique<FailingFileSystem>()); }

  // Everything in the folder but GROUP.DAT and TEMP.DAT, such as a
  // temporary file left behind.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names = FolderContents();
    std::erase_if(names, [](const std::string& name) {
      return name == "GROUP.DAT" || name == "TEMP.DAT";
    });
    return names;
  }

  // Runs commands one after the other, as the main loop does, on the
  // workspace as it stands, up to the end of the input (which ends the
  // last "Command: " line), then the end-of-run step; returns the output.
  std::string Run(const std::string& typed) {
    RunCommands(typed);
    EndOfRunGroupStorage(s);
    return Output();
  }

  // A 1 x 2 matrix A = (1 2) and a 1 x 1 matrix B = (7).
  void StoreAB() {
    MatrixHeader* a = CreateNamedMatrix(s, 1, 2, 0, MatrixName("A"));
    s.workspace.pool[a->start] = 1.0f;
    s.workspace.pool[a->start + 1] = 2.0f;
    MatrixHeader* b = CreateNamedMatrix(s, 1, 1, 0, MatrixName("B"));
    s.workspace.pool[b->start] = 7.0f;
  }

  FailingFileSystem* failing_ = nullptr;
};

TEST_F(GroupStorageTest, FilesThatBreakTheFormatAreRefusedByGetAndByTheFirstAppend) {
  struct Case {
    const char* text;
    int firstBad;  // the first record Get refuses
  };
  const std::vector<Case> cases = {
      {"", 1},                                // no terminator at all
      {"1 1\n5\n", 2},                        // ends before the terminator
      {"1 2\n5\n", 1},                        // ends inside a record
      {"1 -1\n5\n0 0\n", 1},                  // a negative count
      {"-1 1\n5\n0 0\n", 1},
      {"1 1\n5\n2 0\n1 1\n6\n0 0\n", 2},      // exactly one count is 0
      {"0 3\n0 0\n", 1},
      {"1 1\nX\n0 0\n", 1},                   // an entry that is no number
      {"1 1\n1E99\n0 0\n", 1},                // an entry too large
      {"1.5 1\n5\n0 0\n", 1},                 // a count that is no integer
      {"1 1\n5\n0\n", 2},                     // half a terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearWorkspace(s.workspace);
    s.settings.echoOn = false;
    fs::remove("TEMP.DAT");
    WriteText("GROUP.DAT", c.text);
    StoreAB();
    const std::string k = std::to_string(c.firstBad);
    const std::string output = Run("get " + k + " x\nappend a\nappend b\n");
    // Get creates nothing, each Append starts again and fails again, and
    // the run ends without notices or a temporary storage file.
    EXPECT_EQ(output, std::string("\nCommand: ") + kIllegal + "\nCommand: " + kIllegal +
                          "\nCommand: " + kIllegal + "\nCommand: \n");
    EXPECT_EQ(FindMatrix(s.workspace, MatrixName("X")), nullptr);
    EXPECT_FALSE(s.appendStarted);
    EXPECT_FALSE(fs::exists("TEMP.DAT"));
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
    EXPECT_EQ(ReadText("GROUP.DAT"), c.text);
    // The records before the bad one are still there to be fetched.
    if (c.firstBad > 1) {
      EXPECT_EQ(Run("get 1 y\n"), "\nCommand: \nCommand: \n");
      MatrixHeader* y = FindMatrix(s.workspace, MatrixName("Y"));
      ASSERT_NE(y, nullptr);
      EXPECT_EQ(s.workspace.pool[y->start], 5.0f);
    }
  }
}

TEST_F(GroupStorageTest, GetCountsRecordsAndFillsTheMatrixRowByRow) {
  WriteText("GROUP.DAT", "1 1 9\n2 3\n1 2 3\n4 5 6\n0 0\n");
  s.settings.echoOn = false;
  EXPECT_EQ(Run("get 2\nget 3\nget 9999\n"),
            std::string("\nCommand: \nCommand: ") + kNoSuch + "\nCommand: " + kNoSuch +
                "\nCommand: \n");
  MatrixHeader* m = FindMatrix(s.workspace, MatrixName("M2"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 3);
  EXPECT_EQ(m->kind, MatrixKind::Plain);
  EXPECT_EQ(s.workspace.newest, m);
  const std::vector<Real> columnMajor = {1, 4, 2, 5, 3, 6};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(s.workspace.pool[m->start + n], columnMajor[n]);
  EXPECT_EQ(FindMatrix(s.workspace, MatrixName("M3")), nullptr);
}

TEST_F(GroupStorageTest, ARecordTooLargeForTheWorkspaceIsRefusedByCreation) {
  WriteText("GROUP.DAT", "100 100\n");
  s.settings.echoOn = false;
  EXPECT_EQ(Run("get 1\n"),
            "\nCommand: \nCommand canceled : The workspace is full; delete some matrices.\n"
            "\nCommand: \n");
  EXPECT_TRUE(s.workspace.Empty());
}

TEST_F(GroupStorageTest, AMatrixWithoutColumnsIsNotAppended) {
  // Its record would have exactly one count 0 and make the whole file
  // unreadable.
  WriteText("TEMP.DAT", kOldTemp);
  StoreAB();
  CreateNamedMatrix(s, 2, 0, 0, MatrixName("Z"));
  s.settings.echoOn = false;
  EXPECT_EQ(Run("append a z\n"),
            "\nCommand: \nCommand canceled : A matrix without rows or columns cannot be put"
            " in group storage.\n\nCommand: \n");
  EXPECT_FALSE(s.appendStarted);
  EXPECT_EQ(ReadText("TEMP.DAT"), kOldTemp);
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(GroupStorageTest, AFirstAppendThatCannotOpenTheTemporaryFileStartsNothing) {
  WriteText("GROUP.DAT", "1 1 5\n0 0\n");
  WriteText("TEMP.DAT", kOldTemp);
  StoreAB();
  s.settings.echoOn = false;
  failing_->FailAt(FileOperation::OpenForWriting, 1);
  EXPECT_EQ(Run("append a\n"), std::string("\nCommand: ") + kNotWritten + "\nCommand: \n");
  EXPECT_EQ(ReadText("TEMP.DAT"), kOldTemp);
  // The next Append starts afresh from the group storage file.
  EXPECT_EQ(Run("append b\n"), std::string("\nCommand: \nCommand: \n") + kNotices);
  EXPECT_EQ(ReadText("TEMP.DAT"),
            std::string("             1              1\n 5.000000000E+00 \n") + kRecordB +
                kTerminator);
  EXPECT_EQ(ReadText("GROUP.DAT"), "1 1 5\n0 0\n");
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(GroupStorageTest, AFailedWriteDropsTheWholeTemporaryFile) {
  struct Case {
    const char* name;
    int n;  // the failing write, counted from the first Append on
    const char* typed;
  };
  // Each item and line end is one write: the copy of the one record of
  // the group storage file takes writes 1 to 7, the record of A 8 to 16,
  // that of B 17 to 23, the terminator 24 to 27.
  const std::vector<Case> cases = {
      {"a write while the group storage file is copied", 2, "append a\n"},
      {"a write of the first Append's own record", 10, "append a\n"},
      {"a write of a later Append", 18, "append a\nappend b\n"},
      {"a write of the terminator", 24, "append a\nappend b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearWorkspace(s.workspace);
    WriteText("GROUP.DAT", "1 1 5\n0 0\n");
    WriteText("TEMP.DAT", kOldTemp);
    StoreAB();
    s.settings.echoOn = false;
    failing_->FailAt(FileOperation::Write, c.n);
    const std::string output = Run(c.typed);
    EXPECT_NE(output.find(kNotWritten), std::string::npos) << output;
    EXPECT_EQ(output.find("Be sure"), std::string::npos) << output;
    EXPECT_FALSE(s.appendStarted);
    EXPECT_EQ(ReadText("TEMP.DAT"), kOldTemp);
    EXPECT_EQ(ReadText("GROUP.DAT"), "1 1 5\n0 0\n");
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
    failing_->FailAt(FileOperation::Write, 0);
  }
}

TEST_F(GroupStorageTest, AFailureAfterTheDropLetsALaterAppendStartAgain) {
  WriteText("TEMP.DAT", kOldTemp);
  StoreAB();
  s.settings.echoOn = false;
  // No group storage file: the record of A takes 9 writes; the 3rd fails.
  failing_->FailAt(FileOperation::Write, 3);
  const std::string output = Run("append a\nappend b\n");
  EXPECT_EQ(output, std::string("\nCommand: ") + kNotWritten + "\nCommand: \nCommand: \n" +
                        kNotices);
  EXPECT_EQ(ReadText("TEMP.DAT"), std::string(kRecordB) + kTerminator);
}

TEST_F(GroupStorageTest, AFailedCloseAtTheEndOfTheRunKeepsTheOldTemporaryFile) {
  WriteText("TEMP.DAT", kOldTemp);
  StoreAB();
  s.settings.echoOn = false;
  failing_->FailAt(FileOperation::Close, 1);
  EXPECT_EQ(Run("append a b\n"), std::string("\nCommand: \nCommand: \n") + kNotWritten);
  EXPECT_EQ(ReadText("TEMP.DAT"), kOldTemp);
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(GroupStorageTest, AFailedReadOfTheGroupStorageFileIsReported) {
  WriteText("GROUP.DAT", "1 1 5\n1 1 6\n0 0\n");
  StoreAB();
  s.settings.echoOn = false;
  for (int n : {1, 3, 9}) {
    SCOPED_TRACE(n);
    failing_->FailAt(FileOperation::Read, n);
    EXPECT_EQ(Run("get 2 x\n"), std::string("\nCommand: ") + kNotRead + "\nCommand: \n");
    EXPECT_EQ(FindMatrix(s.workspace, MatrixName("X")), nullptr);
    failing_->FailAt(FileOperation::Read, n);
    EXPECT_EQ(Run("append a\n"), std::string("\nCommand: ") + kNotRead + "\nCommand: \n");
    EXPECT_FALSE(s.appendStarted);
  }
  failing_->FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(Run("get 1\n"), std::string("\nCommand: ") + kNotRead + "\nCommand: \n");
  failing_->FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(Run("append a\n"), std::string("\nCommand: ") + kNotRead + "\nCommand: \n");
  EXPECT_FALSE(fs::exists("TEMP.DAT"));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(GroupStorageTest, AppendedRecordsFollowTheCopiedOnesInOrder) {
  WriteText("GROUP.DAT", "1 1\n5\n0 0\n");
  StoreAB();
  s.settings.echoOn = false;
  EXPECT_EQ(Run("append a b\nappend b\nget 2\n"),
            std::string("\nCommand: \nCommand: \nCommand: ") + kNoSuch + "\nCommand: \n" +
                kNotices);
  EXPECT_EQ(ReadText("TEMP.DAT"),
            std::string("             1              1\n 5.000000000E+00 \n") + kRecordA +
                kRecordB + kRecordB + kTerminator);
  EXPECT_EQ(ReadText("GROUP.DAT"), "1 1\n5\n0 0\n");
}

TEST_F(GroupStorageTest, TheRunEndsWithStatusOneOnlyWhenTheEndOfTheRunDropsTheAppends) {
  struct StatusCase {
    const char* name;
    FileOperation operation;  // the first of its kind from the start fails
    const char* typed;
    int status;
  };
  // Without GROUP.DAT the first Append opens only TEMP.DAT, whose close at
  // the end of the run is the run's first close.
  const std::vector<StatusCase> cases = {
      {"appends kept", FileOperation::Check, "ide 1 a\nappend a\n", 0},
      {"a failed Append is reported at the console",
       FileOperation::OpenForWriting, "ide 1 a\nappend a\n", 0},
      {"the close at the end of the run fails", FileOperation::Close,
       "ide 1 a\nappend a\n", 1},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("TEMP.DAT");
    ClearOutput();
    failing_->FailAt(c.operation, c.operation == FileOperation::Check ? 0 : 1);
    Type(c.typed);
    EXPECT_EQ(RunWholeSession(), c.status) << Output();
    if (c.status == 1) {
      EXPECT_NE(Output().find(kNotWritten), std::string::npos) << Output();
    }
    failing_->FailAt(c.operation, 0);
  }
}

TEST_F(GroupStorageTest, SaveAndStoreRefuseTheTemporaryStorageFileThatAppendHolds) {
  WriteText("TEMP.DAT", kOldTemp);
  fs::create_directory("SUB");
  fs::create_symlink("TEMP.DAT", "LINK.DAT");
  fs::create_symlink(fs::current_path() / "TEMP.DAT", "ABS.DAT");
  fs::create_symlink(".", "HERE");
  StoreAB();
  s.settings.echoOn = false;
  ASSERT_EQ(RunCommands("append a\n"), "\nCommand: \nCommand: \n");
  const std::string refused =
      "\nCommand: \nCommand canceled : This is the temporary storage file that Append is "
      "writing.\n\nCommand: \n";
  for (const char* name :
       {"'TEMP.DAT'", "'./TEMP.DAT'", "'SUB/../TEMP.DAT'", "'HERE/TEMP.DAT'", "'LINK.DAT'",
        "'ABS.DAT'"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunCommands(std::string("save b ") + name + "\n"), refused);
    EXPECT_EQ(RunCommands(std::string("store ") + name + "\n"), refused);
    EXPECT_EQ(ReadText("TEMP.DAT"), kOldTemp);
  }
  EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
  EXPECT_TRUE(fs::is_symlink("ABS.DAT"));
  // Any other file is written as usual.
  EXPECT_EQ(RunCommands("save b 'OTHER.MAT'\n"), "\nCommand: \nCommand: \n");
  EXPECT_EQ(ReadText("OTHER.MAT"), std::string(kRecordB));
  ClearOutput();
  EndOfRunGroupStorage(s);
  EXPECT_EQ(Output(), kNotices);
  EXPECT_EQ(ReadText("TEMP.DAT"), std::string(kRecordA) + kTerminator);
}

}  // namespace
}  // namespace quelmar
