#include "storage/file_layer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_file_system.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

// Every test runs in a fresh folder of its own, which is the current
// folder, since file names are short and relative like the user's.
class FileLayerTest : public ::testing::Test, public TemporaryFolder {
 protected:
  // The names in the test folder (hidden temporary files included).
  std::set<std::string> Listing(const std::string& sub = ".") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(sub)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Opens a file with the given text for reading through the layer.
  std::unique_ptr<TextFile> Reader(const std::string& text) {
    WriteText("IN.DAT", text);
    auto file = OpenForReading(system_, FileName("IN.DAT"));
    EXPECT_NE(file, nullptr);
    return file;
  }

  std::unique_ptr<FileSystem> real_ = MakeRealFileSystem();
  FileSystem& system_ = *real_;
};

// A privileged user may read and write in spite of the access rights; the
// assertions that need them to bite are skipped then.
bool OpensDespiteRights(const std::string& name, int access) {
  const int fd = open(name.c_str(), access);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST_F(FileLayerTest, ItemsAreWrittenInTheirExactFormats) {
  auto file = OpenForWriting(system_, FileName("OUT.MAT"));
  ASSERT_NE(file, nullptr);
  const Int16 two = 2, minusFive = -5, largest = 32767, smallest = -32767;
  EXPECT_TRUE(WriteFileItem(*file, two));
  EXPECT_TRUE(WriteFileItem(*file, ' '));
  EXPECT_TRUE(WriteFileItem(*file, minusFive));
  EXPECT_TRUE(EndFileLine(*file));
  EXPECT_TRUE(WriteFileItem(*file, largest));
  EXPECT_TRUE(WriteFileItem(*file, smallest));
  EXPECT_TRUE(EndFileLine(*file));
  for (const Real x : {0.0f, -0.0f, 1.5f, -0.25f, 1.0f / 3.0f}) {
    EXPECT_TRUE(WriteFileItem(*file, x));
    EXPECT_TRUE(WriteFileItem(*file, ' '));
  }
  EXPECT_TRUE(EndFileLine(*file));
  EXPECT_TRUE(WriteFileItem(*file, 'X'));
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(file, nullptr);

  // 2 is 13 blanks and "2", -5 is 12 blanks and "-5": a matrix file's
  // first line, 29 characters.
  const std::string b = " ";
  EXPECT_EQ(ReadText("OUT.MAT"),
            std::string(13, ' ') + "2" + b + std::string(12, ' ') + "-5\n" +
                std::string(9, ' ') + "32767" + std::string(8, ' ') + "-32767\n" +
                " 0.000000000E+00  0.000000000E+00  1.500000000E+00 "
                "-2.500000000E-01  3.333333000E-01 \n"
                "X");
}

TEST_F(FileLayerTest, NumbersAreFoundWhereverBlanksAndLineEndsPutThem) {
  // The counts and entries of a 2 x 3 matrix, laid out by hand: split over
  // lines, several on one line, blank lines, tabs, CR-LF line ends.
  auto file = Reader("\n   2\r\n\n3 1.5E+00\t-2.5E-01\r\n\r\n  3\n.5 1e3\n-7   \r\n");
  Int16 rows = 0, cols = 0;
  ASSERT_EQ(ReadFileItem(*file, rows), ReadOutcome::Done);
  ASSERT_EQ(ReadFileItem(*file, cols), ReadOutcome::Done);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
  std::vector<Real> entries;
  Real x = 0.0f;
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(ReadFileItem(*file, x), ReadOutcome::Done) << "entry " << k + 1;
    entries.push_back(x);
  }
  EXPECT_EQ(entries, (std::vector<Real>{1.5f, -0.25f, 3.0f, 0.5f, 1000.0f, -7.0f}));
  // Only blanks and line ends are left: the file has ended for both kinds.
  EXPECT_EQ(ReadFileItem(*file, x), ReadOutcome::FileEnded);
  EXPECT_EQ(ReadFileItem(*file, rows), ReadOutcome::FileEnded);
  EXPECT_EQ(x, -7.0f);  // untouched by the failed reads
  EXPECT_TRUE(CloseFile(file));
}

TEST_F(FileLayerTest, IntegersOfTheFormatOnly) {
  struct Case {
    std::string text;
    ReadOutcome outcome;
    Int16 value;
  };
  const std::vector<Case> cases = {
      {"32767", ReadOutcome::Done, 32767},
      {"-32767", ReadOutcome::Done, -32767},
      {"+12", ReadOutcome::Done, 12},
      {"0007", ReadOutcome::Done, 7},
      {"-0", ReadOutcome::Done, 0},
      {"32768", ReadOutcome::Illegal, 0},
      {"-32768", ReadOutcome::Illegal, 0},
      {"100000000000000000000", ReadOutcome::Illegal, 0},
      {"12X", ReadOutcome::Illegal, 0},
      {"2.0", ReadOutcome::Illegal, 0},
      {"1E2", ReadOutcome::Illegal, 0},
      {"-", ReadOutcome::Illegal, 0},
      {"- 5", ReadOutcome::Illegal, 0},
      {"ABC", ReadOutcome::Illegal, 0},
      {"", ReadOutcome::FileEnded, 0},
      {" \n\t\r\n ", ReadOutcome::FileEnded, 0},
  };
  for (const Case& c : cases) {
    auto file = Reader(c.text);
    Int16 value = 99;
    EXPECT_EQ(ReadFileItem(*file, value), c.outcome) << "[" << c.text << "]";
    EXPECT_EQ(value, c.outcome == ReadOutcome::Done ? c.value : 99) << "[" << c.text << "]";
  }
}

TEST_F(FileLayerTest, RealsInFreeFormRoundToTheNearestFloat) {
  const Real one = 1.0f;
  const Real aboveOne = std::nextafter(one, 2.0f);
  struct Case {
    std::string text;
    std::optional<Real> value;  // none: Illegal
  };
  const std::vector<Case> cases = {
      {"1.5E+00", 1.5f},
      {"-2.5E-01", -0.25f},
      {"3", 3.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"+2E-0", 2.0f},
      {"0.1", 0.1f},
      {"3.333333000E-01", 0.3333333f},
      {"3.4028235E38", 3.4028235e38f},
      // Exactly halfway between 1 and the next float goes to the even one;
      // a hair above it goes up.
      {"1.000000059604644775390625", one},
      {"1.000000059604644775390625000001", aboveOne},
      {"1E-40", 1e-40f},  // subnormal, still finite
      {"1E-50", 0.0f},    // below every float: the nearest is zero
      {"0E99999999999", 0.0f},
      {"3.5E38", std::nullopt},  // beyond the largest float
      {"1E99999999999", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1,5", std::nullopt},
      {"2/3", std::nullopt},
      {std::string(500, '1'), std::nullopt},
  };
  for (const Case& c : cases) {
    auto file = Reader(" " + c.text + " \n");
    Real value = 99.0f;
    const ReadOutcome outcome = ReadFileItem(*file, value);
    if (c.value) {
      EXPECT_EQ(outcome, ReadOutcome::Done) << "[" << c.text << "]";
      EXPECT_EQ(value, *c.value) << "[" << c.text << "]";
    } else {
      EXPECT_EQ(outcome, ReadOutcome::Illegal) << "[" << c.text << "]";
      EXPECT_EQ(value, 99.0f) << "[" << c.text << "]";
    }
  }
}

TEST_F(FileLayerTest, WrittenRealsComeBackToSevenDigits) {
  const std::vector<Real> values = {1.0f / 3.0f, -2.0f / 3.0f, 123456.789f, -1e-30f,
                                    3.0e38f,     7.0e-39f,     1.0f,        -0.0f};
  auto out = OpenForWriting(system_, FileName("ROUND.MAT"));
  ASSERT_NE(out, nullptr);
  for (const Real x : values) {
    WriteFileItem(*out, x);
    WriteFileItem(*out, ' ');
  }
  ASSERT_TRUE(CloseFile(out));
  auto in = OpenForReading(system_, FileName("ROUND.MAT"));
  ASSERT_NE(in, nullptr);
  for (const Real x : values) {
    Real y = 0.0f;
    ASSERT_EQ(ReadFileItem(*in, y), ReadOutcome::Done);
    EXPECT_LE(std::fabs(y - x), 5e-7 * std::fabs(x)) << x;
  }
}

TEST_F(FileLayerTest, CharactersMoveOnToTheNextLineAtALineEnd) {
  auto file = Reader("AB\nCD\r\nE\n\nF\n");
  std::string read;
  char c = '?';
  while (ReadFileItem(*file, c) == ReadOutcome::Done) read += c;
  // B is followed by a line end: the next character is C; after E comes an
  // empty line, which reads as one blank.
  EXPECT_EQ(read, "ABCDE F");
  EXPECT_EQ(ReadFileItem(*file, c), ReadOutcome::FileEnded);

  // A workspace file's count, name and start: the name is read character
  // by character, trailing blanks included, after the count's line end.
  file = Reader("             1\nA2        \n             1\n");
  Int16 count = 0;
  ASSERT_EQ(ReadFileItem(*file, count), ReadOutcome::Done);
  std::string name;
  for (int k = 0; k < 10; ++k) {
    ASSERT_EQ(ReadFileItem(*file, c), ReadOutcome::Done);
    name += c;
  }
  EXPECT_EQ(name, "A2        ");
  Int16 start = 0;
  ASSERT_EQ(ReadFileItem(*file, start), ReadOutcome::Done);
  EXPECT_EQ(start, 1);
}

TEST_F(FileLayerTest, AFileIsReadWholeWhateverItsSize) {
  // Empty, one byte, around a piece of the reader, and several pieces.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                                 std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                 std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string text(size, ' ');
    for (std::size_t k = 0; k < size; ++k) text[k] = static_cast<char>((k * 7 + k / 251) % 256);
    WriteText("WHOLE.DAT", text);
    std::unique_ptr<FileChannel> channel = MakeRealFileSystem()->OpenForReading("WHOLE.DAT");
    ASSERT_NE(channel, nullptr);
    std::string read;
    for (int c = channel->ReadCharacter(); c >= 0; c = channel->ReadCharacter()) {
      read.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(channel->ReadCharacter(), kEndOfFile);
    EXPECT_TRUE(read == text) << read.size() << " of " << text.size() << " bytes";
    EXPECT_TRUE(channel->Close());
  }
}

// The read after a check goes through the descriptor the check opened,
// and only while nothing else has happened: a file put in the name's place
// afterwards is what a later read sees once the command has ended or
// another file operation came between.
TEST_F(FileLayerTest, AReadAfterACheckReadsTheCheckedFileOnlyUntilTheCommandEnds) {
  const struct {
    const char* between;
    const char* read;
  } cases[] = {
      {"nothing", "checked"},
      {"end of command", "new"},
      {"other check", "new"},
      {"write elsewhere", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between);
    std::unique_ptr<FileSystem> files = MakeRealFileSystem();
    WriteText("KEPT.DAT", "checked");
    ASSERT_TRUE(files->CheckForReading("KEPT.DAT").readable);
    WriteText("NEW.DAT", "new");
    fs::rename("NEW.DAT", "KEPT.DAT");
    const std::string between = c.between;
    if (between == "end of command") files->ForgetChecks();
    if (between == "other check") (void)files->CheckForReading("NEW.DAT");
    if (between == "write elsewhere") (void)files->OpenForWriting("OTHER.DAT");
    std::unique_ptr<FileChannel> channel = files->OpenForReading("KEPT.DAT");
    ASSERT_NE(channel, nullptr);
    std::string read;
    for (int ch = channel->ReadCharacter(); ch >= 0; ch = channel->ReadCharacter()) {
      read.push_back(static_cast<char>(ch));
    }
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(FileLayerTest, LinesAreReadWhole) {
  const std::string longLine(150, 'x');
  auto file = Reader("first\r\n  second line\n\na\rb\n" + longLine + "\nlast without end");
  std::vector<std::string> lines;
  std::string line;
  while (ReadFileLine(*file, line) == ReadOutcome::Done) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "  second line", "", "a\rb", longLine,
                                             "last without end"}));
  EXPECT_EQ(ReadFileLine(*file, line), ReadOutcome::FileEnded);

  file = Reader("only\n");
  ASSERT_EQ(ReadFileLine(*file, line), ReadOutcome::Done);
  EXPECT_EQ(line, "only");
  EXPECT_EQ(ReadFileLine(*file, line), ReadOutcome::FileEnded);  // no empty line after it
  file = Reader("");
  EXPECT_EQ(ReadFileLine(*file, line), ReadOutcome::FileEnded);
}

// A bounded line holds at most `most` characters; the rest of a longer
// line is left for SkipFileLine. Lines of 4 and 5 characters against a
// bound of 4, with each kind of line end and none.
TEST_F(FileLayerTest, BoundedLinesStopAtTheBoundAndSkipTheRest) {
  struct Case {
    const char* text;
    ReadOutcome outcome;
    const char* line;
    const char* next;  // the line after it, or null for the end of the file
  };
  const Case cases[] = {
      {"abcd\nz", ReadOutcome::Done, "abcd", "z"},
      {"abcd\r\nz", ReadOutcome::Done, "abcd", "z"},
      {"abcd", ReadOutcome::Done, "abcd", nullptr},
      {"abcde\nz", ReadOutcome::Illegal, "abcd", "z"},
      {"abcde\r\nz", ReadOutcome::Illegal, "abcd", "z"},
      {"abcde", ReadOutcome::Illegal, "abcd", nullptr},
      {"abcd\rz\nw", ReadOutcome::Illegal, "abcd", "w"},  // a CR alone is text
      {"abc\r", ReadOutcome::Done, "abc\r", nullptr},
      {"\nz", ReadOutcome::Done, "", "z"},
      {"", ReadOutcome::FileEnded, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = Reader(c.text);
    std::string line = "stale";
    EXPECT_EQ(ReadFileLineUpTo(*file, line, 4), c.outcome);
    EXPECT_EQ(line, c.line);
    if (c.outcome == ReadOutcome::Illegal) {
      EXPECT_EQ(SkipFileLine(*file), ReadOutcome::Done);
    }
    if (c.next != nullptr) {
      ASSERT_EQ(ReadFileLineUpTo(*file, line, 4), ReadOutcome::Done);
      EXPECT_EQ(line, c.next);
    }
    EXPECT_EQ(ReadFileLineUpTo(*file, line, 4), ReadOutcome::FileEnded);
    EXPECT_EQ(SkipFileLine(*file), ReadOutcome::FileEnded);
  }

  // A failure in the part skipped is not taken for its end.
  WriteText("IN.DAT", "abcdefgh\nz\n");
  FailingFileSystem failing;
  failing.FailAt(FileOperation::Read, 7);
  auto file = OpenForReading(failing, FileName("IN.DAT"));
  ASSERT_NE(file, nullptr);
  std::string line;
  ASSERT_EQ(ReadFileLineUpTo(*file, line, 4), ReadOutcome::Illegal);
  EXPECT_EQ(SkipFileLine(*file), ReadOutcome::Failed);
}

TEST_F(FileLayerTest, LineEndsAndNumbersAcrossTheReadersBlocks) {
  // The reader takes the file in blocks: a CR-LF pair and a number must
  // read the same wherever a block ends. Lines of one character with CR-LF
  // ends, after a first line of 3, 4 or 5, put a CR at the last place of
  // a block and an LF at the first of the next one.
  for (int first = 3; first <= 5; ++first) {
    SCOPED_TRACE(first);
    std::vector<std::string> expected(1, std::string(static_cast<std::size_t>(first), 'y'));
    expected.insert(expected.end(), 1500, "x");
    std::string text;
    for (const std::string& each : expected) text += each + "\r\n";
    auto file = Reader(text);
    std::vector<std::string> lines;
    std::string line;
    while (ReadFileLine(*file, line) == ReadOutcome::Done) lines.push_back(line);
    EXPECT_TRUE(lines == expected) << lines.size() << " lines";
    // Bounded at one character, the lines of "x" end exactly at the bound
    // with the CR and the LF in two blocks; the first is cut.
    file = Reader(text);
    ASSERT_EQ(ReadFileLineUpTo(*file, line, 1), ReadOutcome::Illegal);
    ASSERT_EQ(SkipFileLine(*file), ReadOutcome::Done);
    lines.assign(1, expected.front());
    while (ReadFileLineUpTo(*file, line, 1) == ReadOutcome::Done) lines.push_back(line);
    EXPECT_TRUE(lines == expected) << lines.size() << " bounded lines";
  }

  // Reals of 16 characters and a blank, each with an odd start, so that
  // every edge falls inside one; the values have few digits and read back
  // exactly.
  auto out = OpenForWriting(system_, FileName("REALS.MAT"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(WriteFileItem(*out, 'Z'));
  for (int k = 0; k < 400; ++k) {
    ASSERT_TRUE(WriteFileItem(*out, static_cast<Real>(k) + 0.5f));
    ASSERT_TRUE(WriteFileItem(*out, ' '));
    if (k % 7 == 6) {
      ASSERT_TRUE(EndFileLine(*out));
    }
  }
  ASSERT_TRUE(CloseFile(out));
  auto in = OpenForReading(system_, FileName("REALS.MAT"));
  ASSERT_NE(in, nullptr);
  char z = ' ';
  ASSERT_EQ(ReadFileItem(*in, z), ReadOutcome::Done);
  EXPECT_EQ(z, 'Z');
  for (int k = 0; k < 400; ++k) {
    Real x = -1.0f;
    ASSERT_EQ(ReadFileItem(*in, x), ReadOutcome::Done) << k;
    ASSERT_EQ(x, static_cast<Real>(k) + 0.5f) << k;
  }
  Real after = 0.0f;
  EXPECT_EQ(ReadFileItem(*in, after), ReadOutcome::FileEnded);
}

TEST_F(FileLayerTest, ReplacingAFileHappensAtTheClose) {
  WriteText("DATA.MAT", "old\n");
  chmod("DATA.MAT", 0640);
  auto file = OpenForWriting(system_, FileName("DATA.MAT"));
  ASSERT_NE(file, nullptr);
  // Other files are read while this one is open (as the group storage
  // does); the old text is still there until the close.
  WriteText("OTHER.DAT", "             4\n");
  auto other = OpenForReading(system_, FileName("OTHER.DAT"));
  ASSERT_NE(other, nullptr);
  Int16 n = 0;
  ASSERT_EQ(ReadFileItem(*other, n), ReadOutcome::Done);
  WriteFileItem(*file, n);
  EndFileLine(*file);
  EXPECT_TRUE(CloseFile(other));
  EXPECT_EQ(ReadText("DATA.MAT"), "old\n");

  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadText("DATA.MAT"), "             4\n");
  EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT", "OTHER.DAT"}));
  EXPECT_EQ(fs::status("DATA.MAT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file does not exist before its close.
  file = OpenForWriting(system_, FileName("NEW.MAT"));
  ASSERT_NE(file, nullptr);
  WriteFileItem(*file, 'Z');
  EXPECT_FALSE(fs::exists("NEW.MAT"));
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadText("NEW.MAT"), "Z");
}

TEST_F(FileLayerTest, AFailedWriteOrCloseKeepsTheOldFile) {
  struct Case {
    FileOperation operation;
    int n;
  };
  for (const Case c : {Case{FileOperation::Write, 1}, Case{FileOperation::Write, 3},
                       Case{FileOperation::Close, 1}}) {
    WriteText("DATA.MAT", "old\n");
    FailingFileSystem failing;
    failing.FailAt(c.operation, c.n);
    auto file = OpenForWriting(failing, FileName("DATA.MAT"));
    ASSERT_NE(file, nullptr);
    bool allWritten = true;
    for (const Int16 v : {Int16{1}, Int16{2}, Int16{3}, Int16{4}}) {
      allWritten = WriteFileItem(*file, v) && allWritten;
    }
    // A failed write makes the later ones fail too.
    EXPECT_EQ(allWritten, c.operation != FileOperation::Write);
    EXPECT_EQ(EndFileLine(*file), c.operation != FileOperation::Write);
    EXPECT_FALSE(CloseFile(file));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(ReadText("DATA.MAT"), "old\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT"})) << "temporary file left";
  }

  // A new file whose writing fails is not created at all; one abandoned
  // without a close neither.
  FailingFileSystem failing;
  failing.FailAt(FileOperation::Write, 1);
  auto file = OpenForWriting(failing, FileName("NEW.MAT"));
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(WriteFileItem(*file, 'A'));
  EXPECT_FALSE(CloseFile(file));
  file = OpenForWriting(system_, FileName("NEW.MAT"));
  ASSERT_NE(file, nullptr);
  WriteFileItem(*file, 'A');
  file.reset();
  EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT"}));
}

TEST_F(FileLayerTest, InjectedOpenAndReadFailuresReachTheCaller) {
  WriteText("IN.DAT", "  12 3.5\nline\n");
  FailingFileSystem failing;
  failing.FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(OpenForReading(failing, FileName("IN.DAT")), nullptr);
  failing.FailAt(FileOperation::OpenForWriting, 1);
  EXPECT_EQ(OpenForWriting(failing, FileName("OUT.DAT")), nullptr);

  // The fourth character is the 2 of 12: the integer cannot be read, and
  // a failure is not taken for the end of the file or for bad text.
  failing.FailAt(FileOperation::Read, 4);
  auto file = OpenForReading(failing, FileName("IN.DAT"));
  ASSERT_NE(file, nullptr);
  Int16 n = 0;
  EXPECT_EQ(ReadFileItem(*file, n), ReadOutcome::Failed);
  EXPECT_EQ(n, 0);
  EXPECT_GE(failing.Count(FileOperation::Read), 4);
  failing.FailAt(FileOperation::Read, 1);
  file = OpenForReading(failing, FileName("IN.DAT"));
  std::string line;
  EXPECT_EQ(ReadFileLine(*file, line), ReadOutcome::Failed);
  Real x = 0.0f;
  char c = ' ';
  EXPECT_EQ(ReadFileItem(*file, x), ReadOutcome::Failed);  // a failure stands
  EXPECT_EQ(ReadFileItem(*file, c), ReadOutcome::Failed);
}

TEST_F(FileLayerTest, TheSessionsFileSystemIsTheSeam) {
  TypedSession session;
  Session& s = session.s;
  EXPECT_FALSE(FileCheck(s, FileName("GROUP.DAT")).exists);
  FailingFileSystem& seam = session.UseFileSystem(std::make_unique<FailingFileSystem>());
  seam.FailAt(FileOperation::Close, 1);
  s.tempFile = OpenForWriting(s, FileName("TEMP.DAT"));
  ASSERT_NE(s.tempFile, nullptr);
  WriteFileItem(*s.tempFile, Int16{0});
  EXPECT_FALSE(CloseFile(s.tempFile));
  EXPECT_EQ(seam.Count(FileOperation::OpenForWriting), 1);
  EXPECT_EQ(seam.Count(FileOperation::Close), 1);
  EXPECT_FALSE(FileCheck(s, FileName("TEMP.DAT")).exists);
}

TEST_F(FileLayerTest, FileNamesThePlatformAccepts) {
  fs::create_directory("SUB");
  struct Case {
    std::string name;
    bool valid;
  };
  for (const Case& c : {Case{"X.MAT", true}, Case{".MAT", true}, Case{"SUB/X.MAT", true},
                        Case{"./X.MAT", true}, Case{"  X.MAT", true}, Case{"/TMP", true},
                        Case{"", false}, Case{".", false}, Case{"..", false},
                        Case{"SUB/", false}, Case{"SUB/..", false}, Case{"SUB/.", false},
                        Case{"A\tB", false}, Case{std::string("A\x7f"), false}}) {
    EXPECT_EQ(FileCheck(system_, FileName(c.name)).validName, c.valid) << "[" << c.name << "]";
    if (!c.valid) {
      EXPECT_EQ(OpenForWriting(system_, FileName(c.name)), nullptr) << "[" << c.name << "]";
      EXPECT_EQ(OpenForReading(system_, FileName(c.name)), nullptr) << "[" << c.name << "]";
    }
  }
  // Trailing blanks of the field are not part of the name.
  WriteText("X.MAT", "1");
  EXPECT_TRUE(FileCheck(system_, FileName("X.MAT")).exists);
}

TEST_F(FileLayerTest, FileCheckOfFilesAndFolders) {
  auto check = [&](const std::string& name) {
    const FileStatus s = FileCheck(system_, FileName(name));
    return std::vector<bool>{s.validName, s.exists, s.readable, s.writable};
  };
  fs::create_directory("SUB");
  WriteText("SUB/X.MAT", "1");
  EXPECT_EQ(check("MISSING.MAT"), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(check("SUB/X.MAT"), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(check("NOSUCH/X.MAT"), (std::vector<bool>{true, false, false, false}));
  // A folder is neither read nor replaced, not even by a privileged user.
  EXPECT_EQ(check("SUB"), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(OpenForReading(system_, FileName("SUB")), nullptr);
  EXPECT_EQ(OpenForWriting(system_, FileName("SUB")), nullptr);
  EXPECT_EQ(OpenForReading(system_, FileName("MISSING.MAT")), nullptr);
  // Checking changed nothing and left nothing behind.
  EXPECT_EQ(Listing(), (std::set<std::string>{"SUB"}));
  EXPECT_EQ(Listing("SUB"), (std::set<std::string>{"X.MAT"}));
  EXPECT_EQ(ReadText("SUB/X.MAT"), "1");
}

TEST_F(FileLayerTest, FileCheckOfAFileWithoutAccessRights) {
  WriteText("LOCKED.MAT", "1");
  chmod("LOCKED.MAT", 0000);
  const FileStatus status = FileCheck(system_, FileName("LOCKED.MAT"));
  EXPECT_TRUE(status.validName);
  EXPECT_TRUE(status.exists);
  if (OpensDespiteRights("LOCKED.MAT", O_RDONLY)) {
    EXPECT_TRUE(status.readable);  // the check tells what opening really does
    GTEST_SKIP() << "access rights do not bind this user";
  }
  EXPECT_FALSE(status.readable);
  EXPECT_FALSE(status.writable);
  EXPECT_EQ(OpenForReading(system_, FileName("LOCKED.MAT")), nullptr);

  // A read-only file is readable but not replaced.
  chmod("LOCKED.MAT", 0444);
  const FileStatus readOnly = FileCheck(system_, FileName("LOCKED.MAT"));
  EXPECT_TRUE(readOnly.readable);
  EXPECT_FALSE(readOnly.writable);
  EXPECT_EQ(OpenForWriting(system_, FileName("LOCKED.MAT")), nullptr);
  EXPECT_EQ(ReadText("LOCKED.MAT"), "1");
}

TEST_F(FileLayerTest, FileCheckInAFolderWithoutWriteRights) {
  fs::create_directory("RO");
  WriteText("RO/OLD.MAT", "1");
  chmod("RO", 0555);
  const FileStatus missing = FileCheck(system_, FileName("RO/NEW.MAT"));
  const FileStatus old = FileCheck(system_, FileName("RO/OLD.MAT"));
  if (OpensDespiteRights("RO/PROBE", O_WRONLY | O_CREAT)) {
    EXPECT_TRUE(missing.writable);
    GTEST_SKIP() << "access rights do not bind this user";
  }
  EXPECT_TRUE(missing.validName);
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.writable);
  // The old file may be written in itself, but its replacement could not
  // be put next to it.
  EXPECT_TRUE(old.readable);
  EXPECT_FALSE(old.writable);
  EXPECT_EQ(OpenForWriting(system_, FileName("RO/NEW.MAT")), nullptr);
}

TEST_F(FileLayerTest, WritingThroughALinkReplacesTheFileItLeadsTo) {
  fs::create_directory("SUB");
  WriteText("SUB/REAL.MAT", "old");
  fs::create_symlink("SUB/REAL.MAT", "LINK.MAT");
  EXPECT_TRUE(FileCheck(system_, FileName("LINK.MAT")).writable);
  auto file = OpenForWriting(system_, FileName("LINK.MAT"));
  ASSERT_NE(file, nullptr);
  WriteFileItem(*file, 'N');
  ASSERT_TRUE(CloseFile(file));
  EXPECT_TRUE(fs::is_symlink("LINK.MAT"));
  EXPECT_EQ(ReadText("SUB/REAL.MAT"), "N");
  EXPECT_EQ(Listing("SUB"), (std::set<std::string>{"REAL.MAT"}));
}

// Whether the folder's file system makes unnamed files (O_TMPFILE).
bool MakesUnnamedFiles() {
#ifdef O_TMPFILE
  const int fd = open(".", O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
#else
  return false;
#endif
}

TEST_F(FileLayerTest, AFileBeingWrittenHasNoNameUntilItsClose) {
  if (!MakesUnnamedFiles()) GTEST_SKIP() << "no unnamed files on this file system";
  WriteText("DATA.MAT", "old\n");
  auto replacing = OpenForWriting(system_, FileName("DATA.MAT"));
  auto creating = OpenForWriting(system_, FileName("NEW.MAT"));
  ASSERT_NE(replacing, nullptr);
  ASSERT_NE(creating, nullptr);
  WriteFileItem(*replacing, 'R');
  WriteFileItem(*creating, 'C');
  EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT"}));
  ASSERT_TRUE(CloseFile(replacing));
  ASSERT_TRUE(CloseFile(creating));
  EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT", "NEW.MAT"}));
  EXPECT_EQ(ReadText("DATA.MAT"), "R");
  EXPECT_EQ(ReadText("NEW.MAT"), "C");

  // Where unnamed files cannot be made, a hidden name stands beside the
  // target while it is written.
  auto named = MakeRealFileSystem(WrittenFiles::Named);
  auto file = OpenForWriting(*named, FileName("DATA.MAT"));
  ASSERT_NE(file, nullptr);
  const std::set<std::string> during = Listing();
  ASSERT_EQ(during.size(), 3u);
  EXPECT_TRUE(std::any_of(during.begin(), during.end(),
                          [](const std::string& n) { return n.starts_with(".DATA.MAT."); }));
  WriteFileItem(*file, 'H');
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT", "NEW.MAT"}));
  EXPECT_EQ(ReadText("DATA.MAT"), "H");
}

// Both ways of holding a file being written.
const std::vector<WrittenFiles> kBothWays = {WrittenFiles::UnnamedWherePossible,
                                             WrittenFiles::Named};

TEST_F(FileLayerTest, AFailedLinkOrRenameLeavesNothingBehind) {
  for (const WrittenFiles way : kBothWays) {
    SCOPED_TRACE(way == WrittenFiles::Named ? "named" : "unnamed");
    auto system = MakeRealFileSystem(way);
    // The target became a folder that is not empty: the rename fails.
    WriteText("DATA.MAT", "old\n");
    auto file = OpenForWriting(*system, FileName("DATA.MAT"));
    ASSERT_NE(file, nullptr);
    WriteFileItem(*file, 'N');
    fs::remove("DATA.MAT");
    fs::create_directory("DATA.MAT");
    WriteText("DATA.MAT/IN", "x");
    EXPECT_FALSE(CloseFile(file));
    EXPECT_EQ(Listing(), (std::set<std::string>{"DATA.MAT"}));
    EXPECT_EQ(Listing("DATA.MAT"), (std::set<std::string>{"IN"}));
    fs::remove_all("DATA.MAT");
  }
  // The folder went away under an unnamed file: it cannot be linked.
  if (!MakesUnnamedFiles()) GTEST_SKIP() << "no unnamed files on this file system";
  fs::create_directory("SUB");
  auto file = OpenForWriting(system_, FileName("SUB/NEW.MAT"));
  ASSERT_NE(file, nullptr);
  WriteFileItem(*file, 'N');
  ASSERT_TRUE(fs::remove("SUB"));  // empty: the file being written has no name there
  EXPECT_FALSE(CloseFile(file));
  EXPECT_TRUE(Listing().empty());
}

TEST_F(FileLayerTest, AReplacedFileKeepsItsOwnerGroupAndRights) {
  for (const WrittenFiles way : kBothWays) {
    SCOPED_TRACE(way == WrittenFiles::Named ? "named" : "unnamed");
    auto system = MakeRealFileSystem(way);
    WriteText("THEIRS.MAT", "old\n");
    if (chown("THEIRS.MAT", 12345, 23456) != 0) {
      GTEST_SKIP() << "only a privileged user can give a file to another";
    }
    chmod("THEIRS.MAT", 0604);
    auto file = OpenForWriting(*system, FileName("THEIRS.MAT"));
    ASSERT_NE(file, nullptr);
    WriteFileItem(*file, 'N');
    ASSERT_TRUE(CloseFile(file));
    struct stat info {};
    ASSERT_EQ(stat("THEIRS.MAT", &info), 0);
    EXPECT_EQ(ReadText("THEIRS.MAT"), "N");
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
  }
}

TEST_F(FileLayerTest, AFileWithOtherHardLinksIsReplacedNotChanged) {
  WriteText("ONE.MAT", "old\n");
  fs::create_hard_link("ONE.MAT", "TWO.MAT");
  auto file = OpenForWriting(system_, FileName("ONE.MAT"));
  ASSERT_NE(file, nullptr);
  WriteFileItem(*file, 'N');
  ASSERT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadText("ONE.MAT"), "N");
  EXPECT_EQ(ReadText("TWO.MAT"), "old\n");
}

TEST_F(FileLayerTest, SymbolicLinksAreWrittenThrough) {
  const std::string here = fs::current_path().string();
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target
    std::string name;     // written
    std::string written;  // the file that receives the text; empty: refused
  };
  std::vector<Case> cases = {
      {"a link to a file", {{"LINK.MAT", "SUB/OLD.MAT"}}, "LINK.MAT", "SUB/OLD.MAT"},
      {"a chain, relative to each link's folder",
       {{"OUTER.MAT", "SUB/INNER.MAT"}, {"SUB/INNER.MAT", "OLD.MAT"}},
       "OUTER.MAT",
       "SUB/OLD.MAT"},
      {"a link that leads nowhere yet", {{"LINK.MAT", "SUB/NEW.MAT"}}, "LINK.MAT", "SUB/NEW.MAT"},
      {"a relative one in a folder", {{"SUB/LINK.MAT", "NEW.MAT"}}, "SUB/LINK.MAT", "SUB/NEW.MAT"},
      {"an absolute one", {{"LINK.MAT", here + "/SUB/NEW.MAT"}}, "LINK.MAT", "SUB/NEW.MAT"},
      {"one through a link to a folder",
       {{"DIR", "SUB"}, {"LINK.MAT", "DIR/NEW.MAT"}},
       "LINK.MAT",
       "SUB/NEW.MAT"},
      {"one into a folder that does not exist", {{"LINK.MAT", "NOSUCH/NEW.MAT"}}, "LINK.MAT", ""},
      {"a loop", {{"A.MAT", "B.MAT"}, {"B.MAT", "A.MAT"}}, "A.MAT", ""},
      {"a link to a folder", {{"LINK.MAT", "SUB"}}, "LINK.MAT", ""},
  };
  // A chain of 40 links is followed, one of 41 is not.
  for (const int length : {40, 41}) {
    Case chain{std::to_string(length) + " links", {}, "L1", length == 40 ? "SUB/OLD.MAT" : ""};
    for (int k = 1; k < length; ++k) {
      chain.links.push_back({"L" + std::to_string(k), "L" + std::to_string(k + 1)});
    }
    chain.links.push_back({"L" + std::to_string(length), "SUB/OLD.MAT"});
    cases.push_back(chain);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Listing()) fs::remove_all(name);
    fs::create_directory("SUB");
    WriteText("SUB/OLD.MAT", "old\n");
    for (const auto& [link, target] : c.links) fs::create_symlink(target, link);
    const bool writable = !c.written.empty();
    // The check says exactly what opening does.
    EXPECT_EQ(FileCheck(system_, FileName(c.name)).writable, writable);
    auto file = OpenForWriting(system_, FileName(c.name));
    EXPECT_EQ(file != nullptr, writable);
    if (file) {
      WriteFileItem(*file, 'N');
      ASSERT_TRUE(CloseFile(file));
      EXPECT_EQ(ReadText(c.written), "N");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.written)));
    }
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link).string(), target) << link;
    }
    if (c.written != "SUB/OLD.MAT") {
      EXPECT_EQ(ReadText("SUB/OLD.MAT"), "old\n");
    }
  }
}

TEST_F(FileLayerTest, NamesThatLeadToTheSameTarget) {
  const std::string here = fs::current_path().string();
  fs::create_directory("SUB");
  WriteText("TEMP.DAT", "1");
  WriteText("OTHER.DAT", "1");
  fs::create_symlink("TEMP.DAT", "LINK.DAT");
  fs::create_symlink("NEW.DAT", "DANGLING.DAT");
  fs::create_symlink(".", "HERE");
  fs::create_hard_link("TEMP.DAT", "HARD.DAT");
  struct Case {
    std::string a, b;
    bool same;
  };
  for (const Case& c : std::vector<Case>{
           {"TEMP.DAT", "TEMP.DAT", true},
           {"TEMP.DAT", "./TEMP.DAT", true},
           {"TEMP.DAT", here + "/TEMP.DAT", true},
           {"TEMP.DAT", "SUB/../TEMP.DAT", true},
           {"TEMP.DAT", "HERE/TEMP.DAT", true},
           {"TEMP.DAT", "LINK.DAT", true},
           {"TEMP.DAT", "HARD.DAT", true},
           {"TEMP.DAT", "OTHER.DAT", false},
           {"TEMP.DAT", "SUB/TEMP.DAT", false},
           {"TEMP.DAT", "NEW.DAT", false},
           // A file not made yet: the same name in the same folder.
           {"NEW.DAT", "./NEW.DAT", true},
           {"NEW.DAT", here + "/NEW.DAT", true},
           {"NEW.DAT", "DANGLING.DAT", true},
           {"NEW.DAT", "HERE/NEW.DAT", true},
           {"NEW.DAT", "SUB/NEW.DAT", false},
           {"NEW.DAT", "NOSUCH/NEW.DAT", false},
           {"NEW.DAT", "NEW2.DAT", false},
           {"TEMP.DAT", "", false},
       }) {
    EXPECT_EQ(system_.SameTarget(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(system_.SameTarget(c.b, c.a), c.same) << c.b << " and " << c.a;
  }
}

}  // namespace
}  // namespace quelmar
