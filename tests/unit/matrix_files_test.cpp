// Save and Retrieve: the exact text of a matrix file, free-form reading,
// the refusal of every kind of faulty file before anything changes, and a
// Save that fails on the way keeping the old file.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_file_system.hpp"
#include "unit/file_commands_support.hpp"

namespace quelmar {
namespace {

using MatrixFilesTest = FileCommandTest;

// i and j count from 1. The header gives only the place of the matrix in the shared pool, so the
// entry is looked up through its start and its row count.
Real Entry(const Session& s, const MatrixHeader* h, int i, int j) {
  return s.workspace.pool[ElementPosition(h->start, i, j, h->rows)];
}

// Store hands its function subscripts that count from 1, hence the - 1 when indexing the C++
// arrays. Each item is 16 characters wide and followed by a blank, so every row of entries ends in
// a blank before the line end.
TEST_F(MatrixFilesTest, SaveWritesCountsAndRowsInFixedItems) {
  const Real values[2][2] = {{1.0f, 2.0f}, {3.0f, 0.5f}};
  Store("A", 2, 2, [&](int i, int j) { return values[i - 1][j - 1]; });
  EXPECT_EQ(Run("save a 'data'"), "");
  EXPECT_EQ(ReadText("DATA.MAT"),
            "             2              2\n"
            " 1.000000000E+00  2.000000000E+00 \n"
            " 3.000000000E+00  5.000000000E-01 \n");

  // Signs, zero without a sign, seven digits, a name with its own point.
  const Real other[1][4] = {{-0.25f, -0.0f, 1.0f / 3.0f, -1.5e-20f}};
  Store("B", 1, 4, [&](int, int j) { return other[0][j - 1]; });
  EXPECT_EQ(Run("save b 'data.txt'"), "");
  EXPECT_EQ(ReadText("DATA.TXT"),
            "             1              4\n"
            "-2.500000000E-01  0.000000000E+00  3.333333000E-01 -1.500000000E-20 \n");
}

// Each entry spells its own position, 10 * row + column, so the expected text shows which block
// was taken: rows 2-3 and columns 1-2 give 21, 22, 31, 32. Leaving out the rows, as in a(,4),
// selects all of them and gives a 4 x 1 file.
TEST_F(MatrixFilesTest, SaveWritesOnlyTheSelectedBlock) {
  Store("A", 4, 4, [](int i, int j) { return static_cast<Real>(10 * i + j); });
  EXPECT_EQ(Run("save a(2-3,1-2) 'part'"), "");
  EXPECT_EQ(ReadText("PART.MAT"),
            "             2              2\n"
            " 2.100000000E+01  2.200000000E+01 \n"
            " 3.100000000E+01  3.200000000E+01 \n");
  EXPECT_EQ(Run("save a(,4) 'col'"), "");
  EXPECT_EQ(ReadText("COL.MAT"),
            "             4              1\n"
            " 1.400000000E+01 \n 2.400000000E+01 \n 3.400000000E+01 \n 4.400000000E+01 \n");
}

TEST_F(MatrixFilesTest, SaveReplacesAnExistingFileWithoutAQuestion) {
  // Warnings are switched on so that the empty output proves that Save does not ask before
  // replacing a file.
  s.settings.warnOn = true;
  WriteText("OLD.MAT", "something else entirely\n");
  Store("A", 1, 1, [](int, int) { return 7.0f; });
  EXPECT_EQ(Run("save a 'old'"), "");
  EXPECT_EQ(ReadText("OLD.MAT"), "             1              1\n 7.000000000E+00 \n");
  // The listing also shows that no helper file stays behind after the replacement.
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"OLD.MAT"}));
}

// An eigenvector matrix has two more columns than rows, for the real and imaginary parts of the
// eigenvalues. Save leaves these out, so the 3 x 5 matrix gives a 3 x 3 file.
TEST_F(MatrixFilesTest, SavingAnEigenvectorMatrixWritesItsVectorColumnsOnly) {
  // Eigenvalues 2 and 1 +- 1i in columns 4 and 5; vectors in columns 1..3.
  const Real e[3][5] = {{1, 2, 3, 2, 0}, {4, 5, 6, 1, 1}, {7, 8, 9, 1, -1}};
  Store("EIGA", 3, 5, [&](int i, int j) { return e[i - 1][j - 1]; },
        MatrixKind::Eigenvectors, "A");
  EXPECT_EQ(Run("save eiga 'vec'"), "");
  EXPECT_EQ(ReadText("VEC.MAT"),
            "             3              3\n"
            " 1.000000000E+00  2.000000000E+00  3.000000000E+00 \n"
            " 4.000000000E+00  5.000000000E+00  6.000000000E+00 \n"
            " 7.000000000E+00  8.000000000E+00  9.000000000E+00 \n");
  // The file holds nothing but counts and entries, so the kind is lost on the way and the matrix
  // comes back as a plain one.
  EXPECT_EQ(Run("retrieve 'vec' v"), "");
  const MatrixHeader* v = s.workspace.newest;
  EXPECT_EQ(v->name.Trimmed(), "V");
  EXPECT_EQ(v->kind, MatrixKind::Plain);
  EXPECT_EQ(v->rows, 3);
  EXPECT_EQ(v->cols, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(Entry(s, v, i, j), e[i - 1][j - 1]);
  }
}

// Line ends carry no meaning for the reader: it takes two counts and then rows * cols entries,
// separated by any blanks and line ends, and stops there.
TEST_F(MatrixFilesTest, RetrieveReadsFreeFormRowByRowAndIgnoresTheRest) {
  // The counts 2 and 3 stand on two lines. Row 1 is 1, -2.5, 4 and row 2 is .5, 6., 7E-1, though
  // the line ends fall elsewhere. The 8 and the words after it come after the sixth entry and are
  // not reported as faulty.
  WriteText("HAND.MAT", "  2\n3 1\n-2.5e0   +4 .5\n\n6. 7E-1 8 and then anything 1 2 3");
  EXPECT_EQ(Run("ret 'hand' m"), "");
  const MatrixHeader* m = s.workspace.newest;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name.Trimmed(), "M");
  EXPECT_EQ(m->kind, MatrixKind::Plain);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 3);
  // Pool positions count from 1, so six entries fill 1 to 6 and the next free position is 7.
  EXPECT_EQ(m->start, 1);
  EXPECT_EQ(s.workspace.firstFree, 7);
  // Column-major in the pool: (1,1) (2,1) (1,2) (2,2) (1,3) (2,3).
  EXPECT_EQ(PoolBelowFirstFree(), (std::vector<Real>{1.0f, 0.5f, -2.5f, 6.0f, 4.0f, 0.7f}));
}

TEST_F(MatrixFilesTest, RetrieveMakesTheNewestMatrixAfterTheOthers) {
  Store("A", 1, 2, [](int, int j) { return static_cast<Real>(j); });
  WriteText("ONE.MAT", "1 1 9");
  EXPECT_EQ(Run("ret 'one' b"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"B", "A"}));
  // A holds positions 1 and 2, so the single entry of B lands at 3.
  EXPECT_EQ(s.workspace.newest->start, 3);
  EXPECT_EQ(s.workspace.pool[3], 9.0f);
  // An existing name is replaced (warnings off: without a question).
  EXPECT_EQ(Run("ret 'one' a"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"A", "B"}));
}

// Save writes seven significant digits, fewer than the nine a float may need, so most of these
// entries may come back slightly changed. The test bounds that change instead of asking for
// equality.
TEST_F(MatrixFilesTest, SavedAndRetrievedEntriesKeepSevenDigits) {
  const std::vector<Real> values = {
      1.0f / 3.0f, -2.0f / 3.0f, 123456.789f, -9.9999996e-5f, 9.9999999f,
      3.4028234e38f, -1.17549435e-38f, 1.0e-40f, 0.1f, 65504.0f, 1234567.0f, -7.0f};
  const int n = static_cast<int>(values.size());
  // Lays the list out by rows in a 3 x 4 matrix; the loop below goes back from k to row k / 4 + 1
  // and column k % 4 + 1.
  Store("A", 3, 4, [&](int i, int j) { return values[(i - 1) * 4 + (j - 1)]; });
  ASSERT_EQ(Run("save a 'v'"), "");
  ASSERT_EQ(Run("ret 'v' b"), "");
  const MatrixHeader* b = s.workspace.newest;
  for (int k = 0; k < n; ++k) {
    const Real x = values[k];
    const Real y = Entry(s, b, k / 4 + 1, k % 4 + 1);
    // Half a unit in the seventh digit, and the float's own rounding.
    const double bound = 5.0e-7 * std::fabs(static_cast<double>(x)) +
                         std::numeric_limits<Real>::denorm_min();
    // The relative part is widest for a number starting with 1.000000, where half a unit in the
    // seventh digit is 5e-7 of it. Near 1e-40 floats are about 1.4e-45 apart, far more than 5e-7
    // of the value, so the bound needs the added smallest denormal. The difference is taken in
    // double to add no rounding of its own.
    EXPECT_LE(std::fabs(static_cast<double>(y) - x), 1.0000001 * bound) << "entry " << k;
  }
  // Exactly representable short decimals come back exactly.
  EXPECT_EQ(Entry(s, b, 3, 4), -7.0f);
  // Row 3, column 2 is index 9 of the list, 65504, whose five digits fit into the seven written.
  EXPECT_EQ(Entry(s, b, 3, 2), 65504.0f);
}

// 64 x 64 gives 4096 entries, exactly the size of the pool, so the next free position ends up one
// past it, at 4097. This is the upper limit at which a Retrieve must still succeed.
TEST_F(MatrixFilesTest, AMatrixOfTheWholePoolIsRetrievedIntoAnEmptyWorkspace) {
  std::string text = "64 64\n";
  for (int i = 1; i <= 64; ++i) {
    // Each entry is a whole number of tenths, such as 2e-1 for row 3, column 1. Dividing the exact
    // floats 2 and 10 rounds to the float nearest 0.2, which is what reading the text must give,
    // so equality can be asked for below.
    for (int j = 1; j <= 64; ++j) text += std::to_string(i - j) + "e-1 ";
    text += "\n";
  }
  WriteText("BIG.MAT", text);
  EXPECT_EQ(Run("ret 'big' a"), "");
  const MatrixHeader* a = s.workspace.newest;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 4096);
  EXPECT_EQ(s.workspace.firstFree, 4097);
  for (int j = 1; j <= 64; ++j) {
    for (int i = 1; i <= 64; ++i) {
      // ASSERT stops at the first wrong entry instead of reporting up to 4096 of them.
      ASSERT_EQ(Entry(s, a, i, j), static_cast<Real>(i - j) / 10.0f) << i << "," << j;
    }
  }
}

// A matrix without rows or columns is saved as its counts and an empty
// line per row, and comes back with its shape and no entries, as does a
// file written so by hand.
TEST_F(MatrixFilesTest, MatricesWithoutEntriesComeBackWithTheirShape) {
  struct Saved {
    int rows;
    int cols;
    const char* file;
  };
  // For 2 x 0 the text has three line ends: one after the counts and one for each empty row. For 0
  // x 3 only the line of counts remains.
  const Saved saved[] = {
      {2, 0, "             2              0\n\n\n"},
      {0, 3, "             0              3\n"},
  };
  struct Written {
    const char* text;
    int rows;
    int cols;
  };
  const Written written[] = {
      {"2 0\n\n\n", 2, 0},
      {"0 3", 0, 3},
      {"0 2 1 2", 0, 2},  // what follows the counts is not needed
      {"0 0\n", 0, 0},
  };
  std::vector<Written> retrieved;
  for (const Saved& c : saved) {
    Store("A", c.rows, c.cols, [](int, int) { return 1.0f; });
    EXPECT_EQ(Run("save a 'empty'"), "");
    EXPECT_EQ(ReadText("EMPTY.MAT"), c.file);
    Run("delete a");
    // The text that Save is expected to write joins the list to be retrieved, so both directions
    // are tested against the same strings.
    retrieved.push_back({c.file, c.rows, c.cols});
  }
  retrieved.insert(retrieved.end(), std::begin(written), std::end(written));
  // X is in the workspace before the retrieving starts, so an empty matrix has to be added behind
  // existing entries.
  Store("X", 1, 3, [](int, int j) { return static_cast<Real>(-j); });
  const Int16 firstFree = s.workspace.firstFree;
  for (const Written& c : retrieved) {
    SCOPED_TRACE(c.text);
    WriteText("EMPTY.MAT", c.text);
    EXPECT_EQ(Run("ret 'empty' b"), "");
    const MatrixHeader* b = Find("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.workspace.newest, b);
    EXPECT_EQ(b->rows, c.rows);
    EXPECT_EQ(b->cols, c.cols);
    EXPECT_EQ(b->count, 0);
    // A matrix without entries takes no room in the pool, so the next free position must not move.
    EXPECT_EQ(s.workspace.firstFree, firstFree);
    // B is removed so that the next round creates it anew instead of replacing it.
    Run("delete b");
  }
}

// Every faulty file is refused with the same report and changes nothing:
// no new matrix, the old ones and the pool as they were.
TEST_F(MatrixFilesTest, FaultyFilesAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Several cases sit close to something valid. In "0 -1" the product of the counts is 0, as for
  // an allowed empty matrix, so the sign has to be checked by itself. 32768 is one above the
  // largest 16-bit count. 1e39 is beyond the largest float, about 3.4e38. strtof alone would
  // accept inf, nan and 0x10, so the reader needs stricter rules of its own.
  const Case cases[] = {
      {"", "empty"},
      {"   \n\n  ", "only blanks and line ends"},
      {"2", "no column count"},
      {"2 2 1 2 3", "three of four entries"},
      {"2 2 1 2 3\n", "three entries and a line end"},
      {"3 1 1 2", "a column short"},
      {"-1 2 1 2", "negative rows"},
      {"2 -3 1 2 3 4 5 6", "negative columns"},
      {"0 -1", "no rows, negative columns"},
      {"-2 0\n\n\n", "negative rows, no columns"},
      {"2.0 2 1 2 3 4", "a count with a point"},
      {"2x 2 1 2 3 4", "a count with a letter"},
      {"two 2 1 2 3 4", "a word for a count"},
      {"32768 1 1", "a count beyond 16 bits"},
      {"2 2 1 2 3 4x", "a bad last entry"},
      {"2 2 1 2 , 4", "a comma for an entry"},
      {"1 2 1 1e39", "an entry too large for a real"},
      {"1 2 1 inf", "an infinity not written as the writer writes it"},
      {"1 2 1 nan", "not a number, not written as the writer writes it"},
      {"1 2 1 Infinity", "a longer word"},
      {"1 2 1 1.5E", "an exponent without digits"},
      {"1 2 1 --1", "two signs"},
      {"1 1 0x10", "a hexadecimal entry"},
  };
  Store("A", 2, 1, [](int i, int) { return static_cast<Real>(i); });
  Run("delete a");  // leaves nothing: a fresh pool
  Store("X", 1, 3, [](int, int j) { return static_cast<Real>(-j); });
  Store("H", 1, 1, [](int, int) { return 5.0f; });
  Run("delete h");  // a hole at the top that a careless read would fill
  // Taken once, before the loop: as no case may change anything, the same picture must hold after
  // every one of them.
  const std::vector<Real> pool = PoolBelowFirstFree();
  const Int16 firstFree = s.workspace.firstFree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteText("BAD.MAT", c.text);
    EXPECT_EQ(Run("ret 'bad' b"), kIllegal);
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
    EXPECT_EQ(s.workspace.firstFree, firstFree);
    // Comparing the contents as well as the names catches a read that was given up halfway but had
    // already overwritten entries of X.
    EXPECT_EQ(PoolBelowFirstFree(), pool);
  }
}

// These files get the message about a full workspace, not the one for a faulty file, even where
// entries are missing. The size therefore has to be judged from the counts before the entries are
// read.
TEST_F(MatrixFilesTest, AMatrixTooLargeForTheWorkspaceIsRefusedByTheStore) {
  const std::string full = "\nCommand canceled : The workspace is full; delete some matrices.\n";
  Store("X", 2, 2, [](int, int) { return 1.0f; });
  struct Case {
    const char* text;
    const char* why;
  };
  // 200 * 200 is 40000, above 32766. 65 * 64 is 4160, only 64 more than the 4096 places of the
  // pool.
  const Case cases[] = {
      {"200 200", "above 32766 entries, entries not even given"},
      {"65 64 1 2 3", "above the pool, a short file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteText("HUGE.MAT", c.text);
    EXPECT_EQ(Run("ret 'huge' b"), full);
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
    // X takes positions 1 to 4, so 5 stays the next free one.
    EXPECT_EQ(s.workspace.firstFree, 5);
  }
  // A file that would fit in the pool but not beside X: all its entries
  // are there, so it is the room that is refused.
  std::string text = "64 64";
  // 4096 entries would fill an empty pool exactly, but X leaves only 4092 places.
  for (int k = 0; k < 4096; ++k) text += " 1";
  WriteText("HUGE.MAT", text);
  EXPECT_EQ(Run("ret 'huge' b"), full);
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
}

// A trial Save counts the writes, then the same Save is repeated once for each failure from
// EachWriteFailure. After each one the old text, the folder and the workspace must be as before,
// which rules out writing straight over the old file.
TEST_F(MatrixFilesTest, ASaveThatFailsOnTheWayKeepsTheOldFile) {
  const std::string old = "             1              1\n 9.000000000E+00 \n";
  Store("A", 2, 2, [](int i, int j) { return static_cast<Real>(i * j); });
  const std::string expected =
      "             2              2\n"
      " 1.000000000E+00  2.000000000E+00 \n"
      " 2.000000000E+00  4.000000000E+00 \n";

  // How many writes a whole Save takes.
  FailingFileSystem& probe = UseFileSystem(std::make_unique<FailingFileSystem>());
  ASSERT_EQ(Run("save a 'count'"), "");
  const int writes = probe.Count(FileOperation::Write);
  // Makes sure that the failure at the third write, used for the new file further down, falls
  // inside a Save of this matrix.
  ASSERT_GE(writes, 4);

  for (const WriteFailure& f : EachWriteFailure(writes)) {
    SCOPED_TRACE(Traced(f));
    WriteText("OLD.MAT", old);
    // Each round gets a new failing file system, so counting starts afresh and f.n refers to this
    // Save alone.
    UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(f.operation, f.n);
    EXPECT_EQ(Run("save a 'old'"), kNotWritten);
    EXPECT_EQ(ReadText("OLD.MAT"), old);
    // COUNT.MAT comes from the trial run. Any other name here would be a half-written file left
    // behind.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"COUNT.MAT", "OLD.MAT"}));
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"A"}));
  }
  // A new file that fails is not created at all.
  UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(FileOperation::Write, 3);
  EXPECT_EQ(Run("save a 'new'"), kNotWritten);
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"COUNT.MAT", "OLD.MAT"}));
  // And the next Save goes through.
  EXPECT_EQ(Run("save a 'old'"), "");
  EXPECT_EQ(ReadText("OLD.MAT"), expected);
}

TEST_F(MatrixFilesTest, ARetrieveThatCannotReadChangesNothing) {
  WriteText("GOOD.MAT", "2 2 1 2 3 4\n");
  Store("X", 1, 1, [](int, int) { return 3.0f; });
  // Fails on the first character, inside the counts, inside the entries
  // and at the very end.
  for (const int n : {1, 3, 10, 12}) {
    SCOPED_TRACE("read " + std::to_string(n));
    UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(FileOperation::Read, n);
    EXPECT_EQ(Run("ret 'good' b"), kNotRead);
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
    // X has a single entry at position 1, so the free room must still begin at 2.
    EXPECT_EQ(s.workspace.firstFree, 2);
  }
  UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(Run("ret 'good' b"), kNotRead);
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
  // The same command works once the failure of the first opening is used up, which shows that the
  // file itself was not the cause.
  EXPECT_EQ(Run("ret 'good' b"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"B", "X"}));
}

// Passes everything on to the real file system and notes which file
// checks a command asked for.
class CheckRecorder : public FileSystem {
 public:
  // The checks in the order they were asked for. It grows until the test clears it between two
  // commands.
  std::vector<std::string> asked;

  FileStatus Check(const std::string& name) override {
    asked.push_back("all four");
    return real_->Check(name);
  }
  FileStatus CheckForReading(const std::string& name) override {
    asked.push_back("for reading");
    return real_->CheckForReading(name);
  }
  // Opening and SameTarget are passed on without a note, so the list holds file checks and nothing
  // else.
  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override {
    return real_->OpenForReading(name);
  }
  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    return real_->OpenForWriting(name);
  }
  bool SameTarget(const std::string& a, const std::string& b) override {
    return real_->SameTarget(a, b);
  }

 private:
  // The recorder owns the real file system it passes calls on to, so files are truly written and
  // read during the test.
  std::unique_ptr<FileSystem> real_ = MakeRealFileSystem();
};

// Save has to know whether the name can be written and asks for the full check; Retrieve must ask
// only whether it can be read. Comparing whole lists also fails if a command checks twice.
TEST_F(MatrixFilesTest, AFileThatIsOnlyReadIsNotExaminedAsAPlaceToWrite) {
  Store("A", 2, 2, [](int i, int j) { return static_cast<Real>(10 * i + j); });
  CheckRecorder& recorder = UseFileSystem(std::make_unique<CheckRecorder>());
  Run("save a 'a'");
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"all four"}));
  recorder.asked.clear();
  Run("ret 'a' b");
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"for reading"}));
  // The output of both commands is ignored above; B appearing beside A is what shows that they
  // worked.
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"B", "A"}));
}

}  // namespace
}  // namespace quelmar
