// The session: everything one run of the program owns. There is no other
// mutable state; every module receives the session by reference.
#pragma once

#include <array>
#include <istream>
#include <memory>
#include <ostream>

#include "interpreter/types.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

class FileSystem;
class TextFile;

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

// One parsed argument of the current command.
struct ArgumentRecord {
  std::uint8_t kind = 0;  // ArgumentKind values; 1 is the word ALL
  MatrixHeader* header = nullptr;  // kind 0
  FileName fileName;               // kind 2
  Int16 integer = 0;               // kind 3
  Real real = 0.0f;                // kind 4
  MatrixName newName;              // kind 5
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
};

struct Session {
  Session(std::istream& in, std::ostream& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console console;
  SessionSettings settings;
  Workspace workspace;

  // Per-command state.
  std::uint8_t commandCode = kCodeCancel;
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

  // Files: the seam through which every file operation passes.
  std::unique_ptr<FileSystem> fileSystem;

  // Group storage: set by the first Append of the run.
  bool appendStarted = false;
  std::unique_ptr<TextFile> groupFile;
  std::unique_ptr<TextFile> tempFile;

  std::ostream& out() { return console.out; }
};

}  // namespace quelmar
