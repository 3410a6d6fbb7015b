// The session: everything one run of the program owns. There is no other
// mutable state; every module receives the session by reference.
#pragma once

#include <array>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/file_system.hpp"
#include "base/input_origin.hpp"
#include "base/types.hpp"
#include "base/workspace_types.hpp"

namespace quelmar {

struct SessionSettings {
  Int16 decimalPlaces = 2;
  Real roundingScale = 100.0f;
  Int16 fieldWidth = 9;
  Int16 screenHeight = 24;
  Int16 screenWidth = 80;
  bool echoOn = true;
  bool warnOn = true;
  bool quitRequested = false;
};

// What an argument record holds: the kinds of arguments, with the word
// ALL in place of a matrix list.
enum class RecordKind : std::uint8_t {
  Matrix = 0,
  All = 1,
  FileName = 2,
  Integer = 3,
  Real = 4,
  NewName = 5,
};

// The record kind that an argument of this kind gives when typed out;
// a matrix list can also be served by single matrix records.
constexpr RecordKind RecordKindOf(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::Matrix: return RecordKind::Matrix;
    case ArgumentKind::MatrixList: return RecordKind::All;
    case ArgumentKind::FileName: return RecordKind::FileName;
    case ArgumentKind::Integer: return RecordKind::Integer;
    case ArgumentKind::Real: return RecordKind::Real;
    case ArgumentKind::NewMatrix: return RecordKind::NewName;
  }
  return RecordKind::NewName;
}

// One parsed argument of the current command.
struct ArgumentRecord {
  RecordKind kind = RecordKind::Matrix;
  MatrixHeader* header = nullptr;  // Matrix
  FileName fileName;               // FileName
  Int16 integer = 0;               // Integer
  Real real = 0.0f;                // Real
  MatrixName newName;              // NewName
  Int16 blockStart = 0;
  Int16 rowCount = 0;
  Int16 colCount = 0;
  Int16 firstRow = 0;
  Int16 lastRow = 0;
  Int16 firstCol = 0;
  Int16 lastCol = 0;
};

struct LineToken {
  Int16 firstColumn = 0;
  Int16 lastColumn = 0;
  TokenKind kind = TokenKind::EndMarker;
  MatrixHeader* header = nullptr;
};

// The single line buffer: columns 1..80 plus the spare column 81; index 0
// is never used.
struct CommandLineBuffer {
  std::array<char, kLineWidth + 2> column;

  CommandLineBuffer() { column.fill(' '); }
  char& operator[](int i) { return column[i]; }
  char operator[](int i) const { return column[i]; }
  void Clear() { column.fill(' '); }
};

// Where the parse of the current command stands in its argument spec: the
// item at p (its kind letter), the position reached inside it, its decoded
// kind and separator (kept while the same item is asked for again), and
// the next token not yet consumed.
struct ParseState {
  int p = 1;
  int pp = 1;
  ArgumentKind kind = ArgumentKind::Matrix;
  char separator = ',';
  int k = 1;
};

struct Console {
  std::istream& in;
  std::ostream& out;
  // Set once the input has ended; every later read answers at once as if
  // a cancel word had been typed, so no dialog can wait for ever.
  bool inputEnded = false;
  // The input ended while "Command: " was waiting.
  bool endedAtCommandPrompt = false;
  // A write to the output failed: the run ends as at the end of the input,
  // and nothing more is written.
  bool outputFailed = false;
  // Asks whether the run should end at the next read, as if the input had
  // ended there (the program sets it to see a terminating signal).
  bool (*stopRequested)() = nullptr;
  // The line just read is no answer at all (Ctrl-D at a terminal, at any
  // prompt but "Command: "): like the end of the input, it cancels the
  // command, but the input goes on.
  bool answerWithdrawn = false;
  // A report ("Error : ", "Command canceled : ") has been written.
  bool reportWritten = false;
  // Scripts ask for this: the first report ends the run, as at the end of
  // the input, so that no later line is taken as an answer it was not
  // meant to be.
  bool endAtReport = false;
  // Every report also goes here as one line that names the file and line
  // that led to it (standard error, where nobody sees the lines as they
  // are read); nowhere when null.
  std::ostream* reportCopy = nullptr;
  // Where the lines come from; without it they are one file named "-".
  const InputOrigin* origin = nullptr;
  // The line last read, kept for those report lines while there is a copy:
  // its file, its number in that file (0 before any), and the columns the
  // console kept of it, as read.
  InputFile lineFile{};
  long lineNumber = 0;
  std::string lineText{};
};

// Everything that lives for one command only. GetCommand starts each
// command with a fresh one.
struct CommandState {
  // Only the line about to be read may turn the command into Cancel or
  // Quit; a code left from the previous command must not.
  std::uint8_t code = kNoCommand;
  std::array<ArgumentRecord, kMaxArguments + 1> argument{};  // 1-based
  int argumentCount = 0;
  std::array<LineToken, kMaxTokens + 1> token{};  // 1-based
  int tokenCount = 0;
  CommandLineBuffer line;
  int first = 0;  // GetCommand's pair: start of the arguments, end of line
  int last = 0;
  bool errorFlag = false;
  int inputColumn = 9;
  bool executionPhase = false;
  bool noArgumentsTyped = false;
  ParseState parse;
  // The highest argument record and token written since the state was
  // fresh: every record and token above them is still as constructed.
  int recordsWritten = 0;
  int tokensWritten = 0;

  // Makes the state as a freshly constructed one would be, but for the
  // line (which the next read overwrites whole), clearing only the records
  // and tokens written: copying the whole state would cost more than most
  // commands.
  void Renew() {
    for (int r = 1; r <= recordsWritten; ++r) argument[r] = ArgumentRecord{};
    for (int k = 1; k <= tokensWritten; ++k) token[k] = LineToken{};
    code = kNoCommand;
    argumentCount = 0;
    tokenCount = 0;
    first = 0;
    last = 0;
    errorFlag = false;
    inputColumn = 9;
    executionPhase = false;
    noArgumentsTyped = false;
    parse = ParseState{};
    recordsWritten = 0;
    tokensWritten = 0;
  }
};

struct Session {
  Session(std::istream& in, std::ostream& out,
          std::unique_ptr<FileSystem> files);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console console;
  SessionSettings settings;
  Workspace workspace;

  CommandState command;

  // Files: the seam through which every file operation passes.
  std::unique_ptr<FileSystem> fileSystem;

  // Group storage: set by the first Append of the run.
  bool appendStarted = false;
  std::unique_ptr<TextFile> tempFile;

  std::ostream& out() { return console.out; }
};

// The command has become Cancel or Quit: nothing more is parsed or asked.
inline bool Stopped(const Session& s) {
  return s.command.code == kCodeCancel || s.command.code == kCodeQuit;
}

}  // namespace quelmar
