// Every file command against a platform that fails: each open, read, write
// and close of a clean run is made to fail in turn, and against files that
// were cut short or damaged at every position. Writers keep the old file
// whole; readers report and change nothing in the workspace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_commands_support.hpp"
#include "storage/group_storage.hpp"
#include "support/failing_file_system.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_invariants.hpp"

namespace quelmar {
namespace {

using Op = FileOperation;

const std::vector<Op> kOperations = {Op::OpenForReading, Op::OpenForWriting, Op::Read, Op::Write,
                                     Op::Close};

const char* Named(Op op) {
  switch (op) {
    case Op::Check:
      return "check";
    case Op::OpenForReading:
      return "open for reading";
    case Op::OpenForWriting:
      return "open for writing";
    case Op::Read:
      return "read";
    case Op::Write:
      return "write";
    case Op::Close:
      return "close";
  }
  return "?";
}

constexpr const char* kNotWrittenText = "The file could not be written.";
constexpr const char* kNotReadText = "The file could not be read.";
constexpr const char* kNotices = "Be sure to kill the group storage file.";

// Everything about the workspace a command could change.
struct Snapshot {
  Int16 firstFree = 0;
  std::vector<Real> pool;  // positions 1 .. firstFree - 1
  std::vector<std::string> headers;

  bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& snap, std::ostream* os) {
  *os << "FirstFree " << snap.firstFree << ", " << snap.pool.size() << " entries, headers:";
  for (const std::string& h : snap.headers) *os << " [" << h << "]";
}

class FileFaultsTest : public FileCommandTest {
 protected:
  void SetUp() override {
    FileCommandTest::SetUp();
    failing_ = &UseFileSystem(std::make_unique<FailingFileSystem>());
  }

  Snapshot Take() const {
    Snapshot snap{s.workspace.firstFree, PoolBelowFirstFree(), {}};
    for (const MatrixHeader* h : Headers()) {
      snap.headers.push_back(h->name.Trimmed() + " " + std::to_string(h->start) + " " +
                             std::to_string(h->rows) + "x" + std::to_string(h->cols) + " " +
                             std::to_string(static_cast<int>(h->kind)) + " " +
                             h->sourceName.Trimmed());
    }
    return snap;
  }

  // A (2 x 2), a hole, B (1 x 3): what every command below starts from.
  void StartingWorkspace() {
    ClearWorkspace(s.workspace);
    Store("A", 2, 2, [](int i, int j) { return static_cast<Real>(i + 10 * j); });
    MatrixHeader* gone = Store("GONE", 1, 2, [](int, int) { return 99.0f; });
    Store("B", 1, 3, [](int, int j) { return 0.5f * static_cast<Real>(j); });
    DeleteMatrix(s.workspace, gone);
    if (s.appendStarted) EndOfRunGroupStorage(s);
  }

  // Runs act (a command, and whatever else belongs to it) once for every
  // file operation a clean run of it makes, with just that one failing;
  // check(failed operation, output) judges each run. prepare sets the
  // folder and the workspace up before every run, the clean one included.
  template <typename Prepare, typename Act, typename Check>
  void FailEachOperation(Prepare prepare, Act act, Check check) {
    prepare();
    std::vector<int> made;
    for (Op op : kOperations) made.push_back(failing_->Count(op));
    act();
    for (std::size_t k = 0; k < kOperations.size(); ++k) {
      made[k] = failing_->Count(kOperations[k]) - made[k];
    }
    int runs = 0;
    for (std::size_t k = 0; k < kOperations.size(); ++k) {
      for (int n = 1; n <= made[k]; ++n) {
        SCOPED_TRACE(std::string(Named(kOperations[k])) + " number " + std::to_string(n));
        prepare();
        failing_->FailAt(kOperations[k], n);
        const std::string output = act();
        failing_->FailAt(kOperations[k], 0);
        check(kOperations[k], output);
        EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
        ++runs;
      }
    }
    EXPECT_GT(runs, 0);
  }

  static bool Has(const std::string& text, const char* piece) {
    return text.find(piece) != std::string::npos;
  }

  FailingFileSystem* failing_ = nullptr;
};

// The old file stays as it was, and no temporary file is left beside it.
TEST_F(FileFaultsTest, SaveAndStoreKeepTheOldFileWhateverFails) {
  for (const std::string typed : {"SAVE A 'OLD.MAT'", "STORE 'OLD.MAT'"}) {
    SCOPED_TRACE(typed);
    StartingWorkspace();
    WriteText("OLD.MAT", "old\n");
    ASSERT_EQ(Run(typed), "");
    const std::string written = ReadText("OLD.MAT");
    ASSERT_NE(written, "old\n");
    Snapshot before;
    FailEachOperation(
        [&] {
          StartingWorkspace();
          WriteText("OLD.MAT", "old\n");
          before = Take();
        },
        [&] { return Run(typed); },
        [&](Op, const std::string& output) {
          EXPECT_EQ(output, kNotWritten);
          EXPECT_EQ(ReadText("OLD.MAT"), "old\n");
          EXPECT_EQ(FolderContents(), std::vector<std::string>{"OLD.MAT"});
          EXPECT_EQ(Take(), before);
        });
  }
}

// Retrieve, Restore and Get: a failed open or read is reported and leaves
// the workspace exactly as it was; a failed close of a file that has been
// read whole loses nothing.
TEST_F(FileFaultsTest, ReadersThatCannotReadChangeNothing) {
  StartingWorkspace();
  ASSERT_EQ(Run("SAVE A 'M.MAT'"), "");
  ASSERT_EQ(Run("STORE 'W.WOR'"), "");
  ASSERT_EQ(Run("APPEND B A"), "");
  EndOfRunGroupStorage(s);
  std::filesystem::rename("TEMP.DAT", "GROUP.DAT");
  for (const std::string typed : {"RETRIEVE 'M.MAT' NEW", "RESTORE 'W.WOR'", "GET 2 NEW"}) {
    SCOPED_TRACE(typed);
    Snapshot before;
    FailEachOperation(
        [&] {
          StartingWorkspace();
          // So that a Restore that succeeds changes something.
          if (typed.starts_with("RESTORE")) Run("DELETE B");
          before = Take();
        },
        [&] { return Run(typed); },
        [&](Op op, const std::string& output) {
          if (op == Op::Close) {
            EXPECT_EQ(output, "");
            EXPECT_NE(Take(), before);
          } else {
            EXPECT_EQ(output, kNotRead);
            EXPECT_EQ(Take(), before);
          }
        });
  }
}

// The first Append and the end of its run: whatever fails, GROUP.DAT and
// an older TEMP.DAT stay as they were, no temporary file is left, and the
// user is not told to install a temporary storage file. Only a failed
// close of GROUP.DAT, read whole already, does no harm.
TEST_F(FileFaultsTest, AFirstAppendThatFailsKeepsBothFilesAndTellsNothingAtTheEnd) {
  StartingWorkspace();
  ASSERT_EQ(Run("APPEND A"), "");
  EndOfRunGroupStorage(s);
  std::filesystem::rename("TEMP.DAT", "GROUP.DAT");
  const std::string group = ReadText("GROUP.DAT");
  Snapshot before;
  int harmless = 0;
  FailEachOperation(
      [&] {
        StartingWorkspace();
        WriteText("TEMP.DAT", "older\n");
        before = Take();
      },
      [&] {
        std::string output = Run("APPEND B");
        EndOfRunGroupStorage(s);
        return output + out.str();
      },
      [&](Op op, const std::string& output) {
        EXPECT_EQ(ReadText("GROUP.DAT"), group);
        EXPECT_EQ(FolderContents(), (std::vector<std::string>{"GROUP.DAT", "TEMP.DAT"}));
        EXPECT_EQ(Take(), before);
        EXPECT_FALSE(s.appendStarted);
        if (Has(output, kNotWrittenText) || Has(output, kNotReadText)) {
          EXPECT_EQ(Has(output, kNotReadText), op == Op::Read || op == Op::OpenForReading)
              << output;
          EXPECT_FALSE(Has(output, kNotices)) << output;
          EXPECT_EQ(ReadText("TEMP.DAT"), "older\n");
        } else {
          EXPECT_EQ(op, Op::Close) << output;
          EXPECT_TRUE(Has(output, kNotices)) << output;
          EXPECT_NE(ReadText("TEMP.DAT"), "older\n");
          ++harmless;
        }
      });
  EXPECT_EQ(harmless, 1);
}

// A later Append of the same run that fails drops the whole temporary
// storage file, the records of the first Append with it: an older
// TEMP.DAT stays, and the end of the run tells nothing.
TEST_F(FileFaultsTest, ALaterAppendThatFailsDropsTheWholeRun) {
  Snapshot before;
  FailEachOperation(
      [&] {
        StartingWorkspace();
        WriteText("TEMP.DAT", "older\n");
        ASSERT_EQ(Run("APPEND A"), "");
        before = Take();
      },
      [&] {
        std::string output = Run("APPEND B A");
        EndOfRunGroupStorage(s);
        return output + out.str();
      },
      [&](Op, const std::string& output) {
        EXPECT_TRUE(Has(output, kNotWrittenText)) << output;
        EXPECT_FALSE(Has(output, kNotices)) << output;
        EXPECT_EQ(ReadText("TEMP.DAT"), "older\n");
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"TEMP.DAT"});
        EXPECT_FALSE(s.appendStarted);
        EXPECT_EQ(Take(), before);
      });
}

// A sound file of each kind, and how much of it the reader needs: a cut
// before its last needed item begins, or a damage up to the character
// after that item, must be refused. Get of the last record never reads
// the terminator; the other readers need everything.
struct SoundFile {
  const char* name;
  std::string typed;
  std::string text;
  std::size_t cutsUpTo;
  std::size_t damagesUpTo;
};

bool IsSpace(char ch) { return ch == ' ' || ch == '\n'; }

std::size_t LastItemStart(const std::string& text) {
  std::size_t at = text.find_last_not_of(" \n");
  while (at > 0 && !IsSpace(text[at - 1])) --at;
  return at;
}

std::size_t AfterLastItem(const std::string& text) { return text.find_last_not_of(" \n") + 2; }

TEST_F(FileFaultsTest, ReadersRefuseFilesCutShortOrDamagedAnywhere) {
  StartingWorkspace();
  ASSERT_EQ(Run("SAVE A 'M.MAT'"), "");
  Run("DELETE A");
  Store(
      "E", 2, 4, [](int i, int j) { return j <= 2 ? static_cast<Real>(i == j) : 4.0f - j; },
      MatrixKind::Eigenvectors, "S");
  ASSERT_EQ(Run("STORE 'W.WOR'"), "");
  ASSERT_EQ(Run("APPEND B E"), "");
  EndOfRunGroupStorage(s);
  const std::string group = ReadText("TEMP.DAT");
  std::filesystem::remove("TEMP.DAT");
  const std::string terminator = "             0              0\n";
  ASSERT_EQ(group.substr(group.size() - terminator.size()), terminator);

  const std::string matrix = ReadText("M.MAT");
  const std::string workspace = ReadText("W.WOR");
  const std::string records = group.substr(0, group.size() - terminator.size());
  const std::vector<SoundFile> files = {
      {"M.MAT", "RETRIEVE 'M.MAT' NEW", matrix, LastItemStart(matrix), AfterLastItem(matrix)},
      {"W.WOR", "RESTORE 'W.WOR'", workspace, LastItemStart(workspace),
       AfterLastItem(workspace)},
      {"GROUP.DAT", "GET 2 NEW", group, LastItemStart(records), AfterLastItem(records)},
      {"GROUP.DAT", "APPEND B", group, LastItemStart(group), AfterLastItem(group)},
  };
  for (const SoundFile& file : files) {
    SCOPED_TRACE(file.typed);
    std::vector<std::string> damaged;
    for (std::size_t cut = 0; cut < file.cutsUpTo; ++cut) {
      damaged.push_back(file.text.substr(0, cut));
    }
    for (std::size_t at = 0; at < file.damagesUpTo; ++at) {
      std::string text = file.text;
      text[at] = '#';
      damaged.push_back(text);
    }
    for (const std::string& text : damaged) {
      SCOPED_TRACE("file: " + text);
      StartingWorkspace();
      WriteText(file.name, text);
      const Snapshot before = Take();
      EXPECT_EQ(Run(file.typed), kIllegal);
      EXPECT_EQ(Take(), before);
      EXPECT_FALSE(s.appendStarted);
      EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
    }
    // The sound file itself is read.
    StartingWorkspace();
    WriteText(file.name, file.text);
    EXPECT_EQ(Run(file.typed), "");
  }
}

}  // namespace
}  // namespace quelmar
