// The --import job against the real file system in a folder of its own:
// Retrieve gets back exactly the floats nearest to the imported text, and
// a refused or failed import leaves the folder as it was.
#include <gtest/gtest.h>

#include <new>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "storage/import_command.hpp"
#include "support/failing_file_system.hpp"
#include "support/hooked_file_system.hpp"
#include "unit/file_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

using ImportCommandTest = FileCommandTest;

int Import(FileSystem& fs, const std::string& source, const std::string& target,
           bool force = false) {
  std::ostringstream out;
  std::ostringstream err;
  return RunImport(fs, {source, target, force}, out, err);
}

// Values whose seven-digit text would not read back as the same float:
// close neighbours, the ends of the range, subnormals.
constexpr const char* kAwkward[] = {
    "0.1",          "0.30000001",     "16777217",       "3.4028235e38", "-3.4028234e38",
    "1.17549435e-38", "1.4e-45",      "-2.9e-44",       "123456.789",   "1.00000012",
    "0.333333343",  "2.71828182846",  "-9.99999944e-11", "7",            "-0",
};

TEST_F(ImportCommandTest, RetrieveReadsBackTheNearestFloatsBitForBit) {
  std::string csv;
  for (std::size_t k = 0; k < std::size(kAwkward); ++k) {
    csv += kAwkward[k];
    csv += k % 3 == 2 ? "\n" : ",";
  }
  WriteText("awkward.csv", csv);
  const auto fs = MakeRealFileSystem();
  ASSERT_EQ(Import(*fs, "awkward.csv", "AWKWARD.MAT"), 0);
  EXPECT_EQ(Run("ret 'AWKWARD.MAT' a"), "");
  const MatrixHeader* a = FindMatrix(s.workspace, "A", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->rows, 5);
  ASSERT_EQ(a->cols, 3);
  for (std::size_t k = 0; k < std::size(kAwkward); ++k) {
    SCOPED_TRACE(kAwkward[k]);
    const std::string_view text = kAwkward[k];
    float nearest = 0;
    std::from_chars(text.data(), text.data() + text.size(), nearest);
    const int i = static_cast<int>(k / 3) + 1;
    const int j = static_cast<int>(k % 3) + 1;
    const Real back = s.workspace.pool[ElementPosition(a->start, i, j, a->rows)];
    EXPECT_EQ(quelmar::BitCast<std::uint32_t>(back), quelmar::BitCast<std::uint32_t>(nearest));
  }
}

TEST_F(ImportCommandTest, AnExistingFileIsReplacedOnlyWithForce) {
  WriteText("m.csv", "1,2\n");
  WriteText("M.MAT", "old");
  const auto fs = MakeRealFileSystem();
  EXPECT_EQ(Import(*fs, "m.csv", "M.MAT"), 2);
  EXPECT_EQ(ReadText("M.MAT"), "old");
  EXPECT_EQ(Import(*fs, "m.csv", "M.MAT", true), 0);
  EXPECT_EQ(ReadText("M.MAT"),
            "             1              2\n 1.000000000E+00  2.000000000E+00 \n");
}

TEST_F(ImportCommandTest, AFailedWriteKeepsTheOldFileAndLeavesNothingElse) {
  WriteText("m.csv", "1,2\n3,4\n");
  WriteText("M.MAT", "old");
  // The counts line takes 4 writes, each row 4 more and a line end. The
  // first close is the source's, read to its end by then.
  std::vector<WriteFailure> failures = EachWriteFailure(14);
  failures[1].n = 2;
  for (const WriteFailure& failure : failures) {
    SCOPED_TRACE(Traced(failure));
    FailingFileSystem fs;
    fs.FailAt(failure.operation, failure.n);
    EXPECT_EQ(Import(fs, "m.csv", "M.MAT", true), 1);
    EXPECT_EQ(ReadText("M.MAT"), "old");
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"M.MAT", "m.csv"}));
  }
}

// The flag a stop signal would raise, for the job's stop callback.
bool stopAsked = false;
bool StopAsked() { return stopAsked; }

TEST_F(ImportCommandTest, AStopOrAnExceptionBeforeTheFileIsInPlaceKeepsTheOldFile) {
  WriteText("m.csv", "1,2\n3,4\n");
  WriteText("M.MAT", "old");
  const std::string stopped = "quelmar: M.MAT: not written: the job was stopped\n";
  const std::string thrown =
      "quelmar: out of memory: the job ends, with no file half-written\n";
  const struct {
    FileOperation operation;
    int n;  // the hook runs before the n-th operation of its kind
    bool stop;  // else it throws
    const std::string& message;
  } cases[] = {
      // The first check is the target's before the source is read, the
      // second after.
      {FileOperation::Check, 2, true, stopped},
      {FileOperation::Write, 1, true, stopped},
      {FileOperation::Write, 9, true, stopped},
      {FileOperation::OpenForWriting, 1, false, thrown},
      {FileOperation::Write, 5, false, thrown},
  };
  for (const WrittenFiles written : {WrittenFiles::UnnamedWherePossible, WrittenFiles::Named}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.operation)) + " " + std::to_string(c.n) +
                   (written == WrittenFiles::Named ? " named" : " unnamed"));
      stopAsked = false;
      bool ran = false;
      HookedFileSystem fs(c.operation, c.n, [&ran, stop = c.stop] {
        ran = true;
        if (!stop) throw std::bad_alloc();
        stopAsked = true;
      }, MakeRealFileSystem(written));
      std::ostringstream out;
      std::ostringstream err;
      ImportRequest request{"m.csv", "M.MAT", true};
      request.stopRequested = StopAsked;
      EXPECT_EQ(RunImport(fs, request, out, err), 1);
      EXPECT_TRUE(ran);
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(err.str(), c.message);
      EXPECT_EQ(ReadText("M.MAT"), "old");
      EXPECT_EQ(FolderContents(), (std::vector<std::string>{"M.MAT", "m.csv"}));
    }
  }
  stopAsked = false;
}

// The report goes out after the file is in place; when it cannot, the
// status says so and the complete file stays.
TEST_F(ImportCommandTest, AReportThatCannotBeWrittenEndsWithOneAndKeepsTheFile) {
  WriteText("m.csv", "1,2\n");
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  std::ostringstream err;
  EXPECT_EQ(RunImport(*MakeRealFileSystem(), {"m.csv", "M.MAT", false}, out, err), 1);
  EXPECT_EQ(err.str(),
            "quelmar: standard output could not be written; M.MAT was written\n");
  EXPECT_EQ(ReadText("M.MAT"), "             1              2\n 1.000000000E+00  2.000000000E+00 \n");
}

TEST_F(ImportCommandTest, ARefusedFileWritesNothing) {
  const auto fs = MakeRealFileSystem();
  const std::pair<const char*, const char*> refused[] = {
      {"ragged.csv", "1,2\n3\n"},
      {"word.csv", "1,2\n3,four\n"},
      {"huge.csv", "1e39\n"},
      {"banner.mtx", "%%MatrixMarket matrix array complex general\n1 1\n1 0\n"},
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    WriteText(name, text);
    EXPECT_EQ(Import(*fs, name, "OUT.MAT"), 2);
    EXPECT_FALSE(std::filesystem::exists("OUT.MAT"));
  }
  EXPECT_EQ(Import(*fs, "missing.csv", "OUT.MAT"), 2);
  EXPECT_FALSE(std::filesystem::exists("OUT.MAT"));
}

// The source is read only up to the line that refuses it, however much
// follows: a read that would fail at its last character is never made.
TEST_F(ImportCommandTest, TheSourceIsReadOnlyUpToTheLineThatRefusesIt) {
  std::string ones;
  for (int k = 0; k < 4100; ++k) ones += "1\n";
  std::string wide;
  for (int k = 0; k < 5000; ++k) wide += "1,";
  wide += "\n2\n";
  std::string coordinate = "%%MatrixMarket matrix coordinate real general\n2 2 4100\n";
  for (int k = 0; k < 4100; ++k) coordinate += "1 1 1\n";
  const std::string beyond = ": more than the 4096 entries the workspace holds";
  const std::pair<std::string, std::string> cases[] = {
      {ones, "line 4097" + beyond},
      {wide, "line 1" + beyond},
      {coordinate, "line 4099" + beyond},
      {"1\n" + std::string(kLongestImportedLine + 1, '1') + "\n2\n",
       "line 2: the line is longer than 1048576 characters"},
  };
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(refusal);
    WriteText("in.csv", text);
    FailingFileSystem fs;
    fs.FailAt(FileOperation::Read, static_cast<int>(text.size()));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunImport(fs, {"in.csv", "OUT.MAT", false}, out, err), 2);
    EXPECT_EQ(err.str(), "quelmar: in.csv: " + refusal + "\n");
    EXPECT_FALSE(std::filesystem::exists("OUT.MAT"));
  }
}

}  // namespace
}  // namespace quelmar
