// Command lines from the inside: tokens, subscripts, default names, the
// echo, the records of prompted answers and the per-command state each new
// command line starts from, read from typed text against a workspace set up
// by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/console_line.hpp"
#include "base/session.hpp"
#include "interpreter/echo.hpp"
#include "interpreter/tokenising.hpp"
#include "support/typed_session.hpp"
#include "workspace/session_store.hpp"

namespace quelmar {
namespace {

// Get runs a whole command through reading and parsing, Tokens just the tokeniser. Both leave
// their results in the session s, where the tests look at them.
class CommandLineTest : public TypedSessionTest {
 protected:
  // Reads and parses one command from the typed lines; returns the output.
  std::string Get(const std::string& typed) { return ReadCommand(typed); }

  // Echoes the command that the last Get left in s. The output is cleared first, so that the
  // prompt is not part of the result.
  std::string Echo() {
    ClearOutput();
    s.command.executionPhase = true;
    EchoCommand(s);
    return Output();
  }

  // Tokenises one typed line on its own.
  std::vector<TokenKind> Tokens(const std::string& typed) {
    Type(typed + "\n");
    int first = 0;
    int last = 0;
    ReadAnswerLine(s, first, last);
    // A flag left by an earlier line must not pass for one raised by this call, since tests look
    // at it after Tokens returns.
    s.command.errorFlag = false;
    Tokenise(s, first, last, false);
    std::vector<TokenKind> kinds;
    // Tokens count from 1, and the count includes the end marker, so the result is one longer than
    // the number of words kept.
    for (int k = 1; k <= s.command.tokenCount; ++k) kinds.push_back(s.command.token[k].kind);
    return kinds;
  }
};

using K = TokenKind;

TEST_F(CommandLineTest, WordsAreClassifiedByLookAndByTheWorkspace) {
  StoreIndexed("A", 2, 2);
  // Ten words give nine tokens and the marker: x names no matrix and is not the last word, so it
  // yields no token, and the NewName is "new". 1234 is still an integer, while 12345 with its five
  // digits is classified as Real.
  EXPECT_EQ(Tokens("a 12 1234 12345 -3 .5 'f' all x new"),
            (std::vector<K>{K::MatrixName, K::Integer, K::Integer, K::Real,
                            K::Real, K::Real, K::FileName, K::All, K::NewName,
                            K::EndMarker}));
  // A stored matrix named ALL is a matrix before it is the word ALL.
  StoreIndexed("ALL", 1, 1);
  EXPECT_EQ(Tokens("all"), (std::vector<K>{K::MatrixName, K::EndMarker}));
  // The same word is a new name only when it is last.
  EXPECT_EQ(Tokens("b a"), (std::vector<K>{K::MatrixName, K::EndMarker}));
}

TEST_F(CommandLineTest, CommasAreBlanksOnlyOnLinesWithoutParentheses) {
  // A comma and a parenthesis at columns about the scan's steps of eight,
  // and at the line's end.
  for (const int comma : {8, 9, 15, 16, 17, 24, 25, 79, 80}) {
    // 0 stands for a line without a parenthesis. Even columns get an opening and odd ones a
    // closing parenthesis, so either kind alone must keep the comma.
    for (const int paren : {0, 8, 9, 16, 17, 33, 79, 80}) {
      if (paren == comma) continue;
      std::string typed = "NOECHO";
      // Padding to 80 columns lets the characters be set by index. The first column used is 8,
      // behind the six letters of the command word.
      typed.resize(80, ' ');
      typed[static_cast<std::size_t>(comma - 1)] = ',';
      if (paren > 0) typed[static_cast<std::size_t>(paren - 1)] = paren % 2 == 0 ? '(' : ')';
      Get(typed + "\n");
      EXPECT_EQ(s.command.line[comma], paren > 0 ? ',' : ' ')
          << "comma " << comma << ", parenthesis " << paren;
    }
  }
}

TEST_F(CommandLineTest, EndMarkerStandsTwoColumnsAfterTheLastWord) {
  StoreIndexed("A", 2, 2);
  Tokens("  a   ");
  ASSERT_EQ(s.command.tokenCount, 2);
  // Column 3 holds the one-letter word, so the marker stands in column 5; the typed blanks behind
  // the word do not count.
  EXPECT_EQ(s.command.token[1].firstColumn, 3);
  EXPECT_EQ(s.command.token[2].firstColumn, 5);
  // Columns freed by squeezing are no word.
  Tokens("a( 1 , 2 )");
  // Squeezing turns the ten typed columns into A(1,2), columns 1 to 6, and frees columns 7 to 10.
  // The marker follows the squeezed word, at 6 + 2 = 8.
  ASSERT_EQ(s.command.tokenCount, 2);
  EXPECT_EQ(s.command.token[1].lastColumn, 6);
  EXPECT_EQ(s.command.token[2].kind, K::EndMarker);
  EXPECT_EQ(s.command.token[2].firstColumn, 8);
}

TEST_F(CommandLineTest, SubscriptsAndQuotesAreClosedAndSqueezed) {
  StoreIndexed("A", 3, 4);
  StoreIndexed("B", 3, 4);
  Tokens("a(1,2 b(2,3");
  ASSERT_EQ(s.command.tokenCount, 3);
  // Each word gets its own closing parenthesis, in the column after it.
  EXPECT_EQ(std::string(&s.command.line[1], 12), "A(1,2)B(2,3)");
  // The parenthesis added to the first word takes column 6, where the blank stood, so the two
  // words now touch and just the token columns tell them apart.
  EXPECT_EQ(s.command.token[1].lastColumn, 6);
  EXPECT_EQ(s.command.token[2].firstColumn, 7);
  EXPECT_EQ(s.command.token[2].lastColumn, 12);
  Tokens("'my file' 'other");
  ASSERT_EQ(s.command.tokenCount, 3);
  EXPECT_EQ(s.command.token[1].kind, K::FileName);
  // The token of a quoted name starts behind its opening quote, and the blank inside the name is
  // squeezed out.
  EXPECT_EQ(std::string(&s.command.line[s.command.token[1].firstColumn], 6), "MYFILE");
  EXPECT_EQ(s.command.token[2].kind, K::FileName);
  // The second name was typed without its closing quote; one is put in the column after its last
  // character.
  EXPECT_EQ(s.command.line[s.command.token[2].lastColumn + 1], '\'');
}

TEST_F(CommandLineTest, NineteenWordsAreTooMuch) {
  std::string words;
  for (int i = 0; i < 18; ++i) words += " 1";
  // Eighteen words and the end marker still fit. The line below has nineteen words behind "add",
  // one more, and is canceled as a whole.
  EXPECT_EQ(Tokens(words).size(), 19u);
  EXPECT_FALSE(s.command.errorFlag);
  EXPECT_EQ(Get("add" + words + " 1\n"),
            "\nCommand: \nCommand canceled : Too much information to process "
            "in a single command.\n");
  EXPECT_EQ(s.command.code, kCodeCancel);
}

struct SubscriptCase {
  const char* typed;
  // Rows and columns count from 1, and both ends belong to the block.
  int firstRow, lastRow, firstCol, lastCol;
};

TEST_F(CommandLineTest, SubscriptsSelectBlocks) {
  StoreIndexed("A", 3, 4);
  StoreIndexed("V", 5, 1);
  StoreIndexed("R", 1, 5);
  // An empty subscript takes the whole dimension. A single subscript is enough for a vector and
  // runs along its length: v(3) is row 3 of the 5 by 1 matrix, r(4) is column 4 of the 1 by 5 one.
  const SubscriptCase cases[] = {
      {"dis a(2,3)", 2, 2, 3, 3},    {"dis a(1-2,2-4)", 1, 2, 2, 4},
      {"dis a(,3)", 1, 3, 3, 3},     {"dis a(2,)", 2, 2, 1, 4},
      {"dis a(,)", 1, 3, 1, 4},      {"dis a", 1, 3, 1, 4},
      {"dis a[1,2]", 1, 1, 2, 2},    {"dis a( 1 , 2 )", 1, 1, 2, 2},
      {"dis a(1,2", 1, 1, 2, 2},     {"dis v(3)", 3, 3, 1, 1},
      {"dis v(2-4)", 2, 4, 1, 1},    {"dis v(,1)", 1, 5, 1, 1},
      {"dis r(4)", 1, 1, 4, 4},
  };
  for (const SubscriptCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The prompt alone shows that there was neither an error message nor a further question.
    EXPECT_EQ(Get(std::string(c.typed) + "\n"), "\nCommand: ");
    ASSERT_EQ(s.command.argumentCount, 1);
    const ArgumentRecord& r = s.command.argument[1];
    EXPECT_EQ(r.firstRow, c.firstRow);
    EXPECT_EQ(r.lastRow, c.lastRow);
    EXPECT_EQ(r.firstCol, c.firstCol);
    EXPECT_EQ(r.lastCol, c.lastCol);
    EXPECT_EQ(r.rowCount, c.lastRow - c.firstRow + 1);
    EXPECT_EQ(r.colCount, c.lastCol - c.firstCol + 1);
  }
}

struct ReportCase {
  const char* typed;
  int c1, c2;  // the offending columns of the typed line
  const char* message;
};

// Carets stand just before and just after columns c1..c2 of a line typed
// behind "Command: " (nine columns).
std::string CaretLine(int c1, int c2) {
  // Typed column k stands in screen column 9 + k. For columns 7 to 8, 9 + 7 - 2 = 14 blanks put
  // the first caret under typed column 6, and two more blanks put the second under column 9.
  return std::string(static_cast<std::size_t>(9 + c1 - 2), ' ') + "^" +
         std::string(static_cast<std::size_t>(c2 - c1 + 1), ' ') + "^";
}

TEST_F(CommandLineTest, BadSubscriptsAreReportedUnderTheirText) {
  StoreIndexed("A", 3, 4);
  // The columns are those after squeezing, which matters in the last case: 1,9 is typed in columns
  // 9 to 13 but reported in 8 to 10.
  const ReportCase cases[] = {
      {"dis a(3)", 7, 8, "Error : The comma is missing."},
      {"dis a(2-1,1)", 7, 11,
       "Error : The first number in a range must not exceed the second "
       "number."},
      {"dis a(1,5)", 7, 9, "Error : A subscript is out of range."},
      {"dis a(0,1)", 7, 9, "Error : A subscript is out of range."},
      {"dis a(1x,2)", 7, 8, "Error : Invalid non-negative integer."},
      {"dis a(12345,1)", 7, 11, "Error : Invalid non-negative integer."},
      {"dis  a( 1 , 9 )", 8, 10, "Error : A subscript is out of range."},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string output = Get(std::string(c.typed) + "\n");
    const std::string expected = "\nCommand: " + CaretLine(c.c1, c.c2) +
                                 "\n" + c.message + "\n";
    // Just the start is compared, so whatever is printed after the message does not matter.
    EXPECT_EQ(output.substr(0, expected.size()), expected);
  }
}

TEST_F(CommandLineTest, EigenvectorColumnsOnlyAreSelectable) {
  // Three rows with five columns: the vectors are in columns 1 to 3, and row i of column 5 holds
  // the imaginary part that belongs to vector i.
  MatrixHeader* e = StoreIndexed("E", 3, 5, MatrixKind::Eigenvectors);
  // Eigenvalue 1 is real, 2 and 3 a pair with imaginary parts +1 and -1.
  s.workspace.pool[ElementPosition(e->start, 1, 5, 3)] = 0.0f;
  s.workspace.pool[ElementPosition(e->start, 2, 5, 3)] = 1.0f;
  s.workspace.pool[ElementPosition(e->start, 3, 5, 3)] = -1.0f;
  Get("dis e\n");
  EXPECT_EQ(s.command.argument[1].lastCol, 3);
  EXPECT_EQ(Echo(), "Display E(1-3,1-3)\n");
  Get("dis e(,3)\n");  // the pair is never split
  // Column 3 alone was asked for, and the block grows down to column 2 to take in the whole pair.
  // Below, 1-2 grows up to column 3 for the same reason.
  EXPECT_EQ(s.command.argument[1].firstCol, 2);
  Get("dis e(,1-2)\n");
  EXPECT_EQ(s.command.argument[1].lastCol, 3);
  // Column 4 exists in storage, but a subscript may not go past the three vector columns.
  const std::string output = Get("dis e(,4)\n");
  EXPECT_NE(output.find("Error : A subscript is out of range."),
            std::string::npos);
}

struct DefaultNameCase {
  const char* typed;
  const char* name;
};

TEST_F(CommandLineTest, OmittedResultNamesGetDefaults) {
  StoreIndexed("A", 3, 3);
  StoreIndexed("B", 3, 3);
  StoreIndexed("MATRIX12", 3, 3);
  // The name is made from the operand's, for "sol" from the second one. MATRIX12 loses its last
  // character before TRN is added, which makes a name of 7 + 3 = 10 characters. Without an operand
  // matrix, a letter and the typed number form the name.
  const DefaultNameCase cases[] = {
      {"inv a", "AINV"},        {"dia b", "BEIG"},
      {"tra matrix12", "MATRIX1TRN"}, {"sol a b", "BSOL"},
      {"red a(1-2,)", "ARED"},  {"ort 2 a", "AORT"},
      {"nul a", "ANUL"},        {"get 3", "M3"},
      {"ide 4", "I4"},
  };
  for (const DefaultNameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Get(std::string(c.typed) + "\n"), "\nCommand: ");
    ASSERT_GE(s.command.argumentCount, 1);
    // The result is the last record, behind however many operands the command has.
    const ArgumentRecord& r = s.command.argument[s.command.argumentCount];
    EXPECT_EQ(r.kind, RecordKind::NewName);
    EXPECT_EQ(r.newName.Trimmed(), c.name);
  }
}

struct EchoCase {
  const char* typed;
  const char* echo;
};

TEST_F(CommandLineTest, CommandsAreEchoedInFullEnglish) {
  StoreIndexed("A", 3, 4);
  StoreIndexed("D", 3, 4);
  StoreIndexed("B", 4, 2);
  // Scalars are shown by value: 1/4 becomes 0.25, and a(1,1) becomes 11.00, the element stored
  // there. The texts of "dec" and "hei" already end in a newline, so an empty line follows them,
  // and the echo shows 2 places and 24 lines.
  const EchoCase cases[] = {
      {"add a,d,c", "Add A to D and name the sum C\n"},
      {"nul a", "Nullspace -- Find a nullspace basis of the rank 3 matrix A "
                "and name it ANUL\n"},
      {"sav a 'out'", "Save A as file 'OUT.MAT'\n"},
      {"display a(2,)", "Display A(2-2,1-4)\n"},
      {"sca 1/4 a c", "Scalar multiply 0.25 by A and name the product C\n"},
      {"lin 2 a a(1,1) d e",
       "Linearly combine 2.00 A and 11.00 D and name the result E\n"},
      {"del a a ALL", "Delete A A\n"},
      {"des all", "Describe all matrices\n"},
      {"col 3 1 3 a x", "Columns -- Copy columns 3 1 3 of A into X\n"},
      {"sol a(,1-3) b(1-3,) x", "Solve the rank 3 system A(1-3,1-3) "
                                "B(1-3,1-2) and name the result X\n"},
      {"dec\n", "Decimal -- Set decimal places to 2\n"},
      {"hei\n", "Height -- Set height to 24 lines\n"},
  };
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Get(std::string(c.typed) + "\n");
    EXPECT_EQ(Echo(), c.echo);
  }
}

TEST_F(CommandLineTest, ACommentRunsFromAHashOutsideAQuotedName) {
  struct CommentCase {
    const char* typed;
    LineRole role;
    const char* read;  // columns first..last after reading
  };
  // A hash inside a quoted name is read as a blank, and the rest of the name stays. In an answer a
  // hash is a blank too, and what follows it is still read: "1 # 2" gives 1 and 2 with three
  // blanks between them.
  const CommentCase cases[] = {
      {"ide 2 a   # the identity", LineRole::Command, "IDE 2 A"},
      {"ide 2 c#d", LineRole::Command, "IDE 2 C"},
      {" \t# only a comment", LineRole::Command, ""},
      {"sav a 'm#x'  # keep it", LineRole::Command, "SAV A 'M X'"},
      {"ret \"m#x' b # a double quote opens too", LineRole::Command, "RET 'M X' B"},
      {"ret a,'m#x'", LineRole::Command, "RET A,'M X'"},
      {"ret 'a''b#c' q", LineRole::Command, "RET 'A''B C' Q"},
      // An apostrophe inside a word opens nothing; one never closed is
      // only its word.
      {"ret x'y#z'", LineRole::Command, "RET X'Y"},
      {"ret 'mx d # left open", LineRole::Command, "RET 'MX D"},
      {"ret 'a#b", LineRole::Command, "RET 'A"},
      {"1 # 2", LineRole::Answer, "1   2"},
      {"# 3", LineRole::Answer, "3"},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(std::string(c.typed) + "\n");
    int first = 0;
    int last = 0;
    ReadAnswerLine(s, first, last, c.role);
    std::string read;
    // A line with nothing to read may leave first at 0, which is no column; the text then stays
    // empty.
    for (int i = first; i >= 1 && i <= last; ++i) read += s.command.line[i];
    EXPECT_EQ(read, c.read);
    // Behind the last column read, nothing of the comment may remain, up to and including the
    // column after the line's full width.
    for (int i = last + 1; i <= kLineWidth + 1; ++i) EXPECT_EQ(s.command.line[i], ' ') << i;
  }
}

class CommandStateTest : public CommandLineTest {
 protected:
  // The parser looks words up in the workspace, so A, B and C must be stored before a line is
  // read; X stays unknown and can serve as a new name.
  void SetUp() override {
    for (const char* name : {"A", "B", "C"}) {
      CreateNamedMatrix(s, 2, 2, 0, MatrixName(name));
    }
  }
};

TEST_F(CommandStateTest, AListAnswerGivesARecordPerMatrix) {
  // "des" without arguments asks for a list, and a list answer may name several matrices, unlike
  // the answers in the next test.
  Get("des\na b c\n");
  EXPECT_EQ(s.command.code, 10);
  ASSERT_EQ(s.command.argumentCount, 3);
  EXPECT_EQ(s.command.argument[1].header->name.Trimmed(), "A");
  EXPECT_EQ(s.command.argument[2].header->name.Trimmed(), "B");
  EXPECT_EQ(s.command.argument[3].header->name.Trimmed(), "C");
}

TEST_F(CommandStateTest, AnAnswerSatisfiesOneItemOnly) {
  // The B of the first answer is ignored; the second answer serves Matrix2.
  Get("add\na b\nc\nx\n");
  EXPECT_EQ(s.command.code, 0);
  ASSERT_EQ(s.command.argumentCount, 3);
  EXPECT_EQ(s.command.argument[1].header->name.Trimmed(), "A");
  EXPECT_EQ(s.command.argument[2].header->name.Trimmed(), "C");
  EXPECT_EQ(s.command.argument[3].kind, RecordKind::NewName);
  EXPECT_EQ(s.command.argument[3].newName.Trimmed(), "X");
}

TEST_F(CommandStateTest, EveryCommandLineStartsAfresh) {
  // Argument copies, an error at a prompt and a canceled command, and
  // what a command module may leave set...
  Get("add a b\n5\ncan\n");
  EXPECT_EQ(s.command.code, kCodeCancel);
  EXPECT_EQ(s.command.argumentCount, 2);
  // The argument copies take space from the upper end of the pool, so the last free position has
  // moved down.
  EXPECT_LT(s.workspace.lastFree, kPoolSize);
  EXPECT_EQ(s.command.inputColumn, 12);  // behind "NewMatrix1: "
  // These are set by hand so that each one has something to lose when the next line starts.
  s.command.errorFlag = true;
  s.command.executionPhase = true;
  s.command.noArgumentsTyped = true;
  // ...leave nothing behind for the next line (Describe makes no copy).
  Get("des a\n");
  EXPECT_EQ(s.command.code, 10);
  EXPECT_FALSE(s.command.errorFlag);
  EXPECT_EQ(s.command.argumentCount, 1);
  // The space of the two copies has been given back.
  EXPECT_EQ(s.workspace.lastFree, kPoolSize);
  EXPECT_EQ(s.command.inputColumn, 9);
  EXPECT_FALSE(s.command.executionPhase);
  EXPECT_FALSE(s.command.noArgumentsTyped);
  EXPECT_EQ(out.str(), "\nCommand: ");
}

TEST_F(CommandStateTest, RecordsAndTokensOfALongerLineAreClearedForTheNext) {
  Get("add a b x\n");
  // These two checks make sure the longer line did fill the later slots; otherwise the loops below
  // would prove nothing.
  ASSERT_EQ(s.command.argumentCount, 3);
  ASSERT_GE(s.command.tokenCount, 4);
  Get("des a\n");
  ASSERT_EQ(s.command.argumentCount, 1);
  const ArgumentRecord fresh{};
  // Record 1 belongs to "des a"; those from 2 on must equal a value-initialised record, with no
  // header pointer left from A or B.
  for (int r = 2; r <= kMaxArguments; ++r) {
    const ArgumentRecord& rec = s.command.argument[r];
    EXPECT_EQ(rec.kind, fresh.kind) << r;
    EXPECT_EQ(rec.header, fresh.header) << r;
    EXPECT_EQ(rec.fileName, fresh.fileName) << r;
    EXPECT_EQ(rec.newName, fresh.newName) << r;
    EXPECT_EQ(rec.blockStart, fresh.blockStart) << r;
    EXPECT_EQ(rec.rowCount, fresh.rowCount) << r;
    EXPECT_EQ(rec.colCount, fresh.colCount) << r;
    EXPECT_EQ(rec.firstRow, fresh.firstRow) << r;
    EXPECT_EQ(rec.lastCol, fresh.lastCol) << r;
  }
  // The current end marker is the token at tokenCount and has a real column. The slots behind it
  // are markers too, but with column 0 and no matrix.
  for (int k = s.command.tokenCount + 1; k <= kMaxTokens; ++k) {
    EXPECT_EQ(s.command.token[k].kind, TokenKind::EndMarker) << k;
    EXPECT_EQ(s.command.token[k].firstColumn, 0) << k;
    EXPECT_EQ(s.command.token[k].header, nullptr) << k;
  }
}

// A stream buffer over a text whose get area holds at most `width`
// characters at a time (0: no get area at all, every character through
// uflow), so that lines are read across refills.
class NarrowBuffer : public std::streambuf {
 public:
  NarrowBuffer(std::string text, std::size_t width)
      : text_(std::move(text)), width_(width) {}

 protected:
  // Called when the get area is used up. It hands out the next piece and moves next_ past it: ten
  // characters at width 3 come as 3, 3, 3 and 1. At width 0 nothing moves, so peeking twice sees
  // the same character.
  int_type underflow() override {
    if (next_ >= text_.size()) return traits_type::eof();
    if (width_ == 0) return traits_type::to_int_type(text_[next_]);
    const std::size_t count = std::min(width_, text_.size() - next_);
    // The get area points straight into text_, so the string must not change while the buffer is
    // being read.
    char* from = text_.data() + next_;
    setg(from, from, from + count);
    next_ += count;
    return traits_type::to_int_type(*from);
  }
  // The inherited uflow calls underflow and then steps through the get area. At width 0 there is
  // no such area to step through, so the character is taken from the text here.
  int_type uflow() override {
    if (width_ != 0) return std::streambuf::uflow();
    if (next_ >= text_.size()) return traits_type::eof();
    return traits_type::to_int_type(text_[next_++]);
  }

 private:
  std::string text_;
  std::size_t width_;
  // With a get area this is the position behind it; at width 0 it is the next character to
  // deliver.
  std::size_t next_ = 0;
};

TEST(ConsoleLineTest, LinesReadAlikeWhateverTheStreamBufferHolds) {
  const std::string long_line(100, 'x');
  const std::string texts[] = {
      "des a\nadd a b c\n\n \nquit\n",
      long_line + "\nnext\n",
      std::string(80, 'y') + "\n" + std::string(81, 'z') + "\n",
      "no newline at the end",
      "\n\n\n",
      "a\r\n#comment\n'file name' x\n",
  };
  for (const std::string& text : texts) {
    // What a line is: the characters up to the newline, the first 80 kept.
    std::vector<std::string> expected;
    // The loop ends at the end of the text, so a final newline adds no empty line, while a last
    // line without a newline still counts.
    for (std::size_t at = 0; at < text.size();) {
      // Without a further newline, find returns npos, and the minimum makes that the end of the
      // text.
      const std::size_t end = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, std::min<std::size_t>(end - at, kLineWidth));
      // A line of one blank is read as an empty one, with length 0.
      if (line == " ") line.clear();
      expected.push_back(line);
      at = end + 1;
    }
    // Width 0 goes through uflow, 1 and 3 refill within most lines, 79 makes the 80th character of
    // a first line come from a new piece, and 4096 holds each text whole.
    for (const std::size_t width : {std::size_t{0}, std::size_t{1}, std::size_t{3},
                                    std::size_t{79}, std::size_t{4096}}) {
      NarrowBuffer buffer(text, width);
      std::istream in(&buffer);
      std::ostringstream out;
      Console console{in, out};
      std::vector<std::string> lines;
      CommandLineBuffer line;
      int n = 0;
      while (ReadConsoleLine(console, line, n)) {
        lines.emplace_back(&line.column[1], static_cast<std::size_t>(n));
        // The buffer is used again, so what the line left in it is cleared before the next read.
        line.Clear();
      }
      EXPECT_EQ(lines, expected) << "width " << width << ", text " << text;
      // The loop must have stopped because the input ran out, and the console has to remember
      // that.
      EXPECT_TRUE(console.inputEnded);
    }
  }
}

}  // namespace
}  // namespace quelmar
