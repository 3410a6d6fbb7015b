#include "interpreter/tokenising.hpp"

#include "base/characters.hpp"
#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/session.hpp"
#include "interpreter/submatrix.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

namespace {

// AddToken's body, inline in the tokeniser's loop: a call per word cost
// about as much as the word's own work.
inline bool AppendToken(Session& s, TokenKind kind, int a, int b,
                        MatrixHeader* header = nullptr) {
  if (s.command.tokenCount >= kMaxTokens) {
    ReportError(s, 62, 0, 0);
    s.command.code = kCodeCancel;
    return false;
  }
  LineToken& t = s.command.token[++s.command.tokenCount];
  if (s.command.tokenCount > s.command.tokensWritten) {
    s.command.tokensWritten = s.command.tokenCount;
  }
  t.firstColumn = static_cast<Int16>(a);
  t.lastColumn = static_cast<Int16>(b);
  t.kind = kind;
  t.header = header;
  return true;
}

}  // namespace

bool AddToken(Session& s, TokenKind kind, int a, int b, MatrixHeader* header) {
  return AppendToken(s, kind, a, b, header);
}

namespace {

bool AllDigits(const CommandLineBuffer& line, int a, int b) {
  for (int i = a; i <= b; ++i) {
    if (!IsDigit(line[i])) return false;
  }
  return true;
}

}  // namespace

void Tokenise(Session& s, int start, int& last, bool fileNamePrompt) {
  s.command.tokenCount = 0;
  CommandLineBuffer& line = s.command.line;
  if (s.command.noArgumentsTyped && fileNamePrompt && last > 0) {
    int f = 1;
    while (f < last && line[f] == ' ') ++f;
    if (line[f] != '\'') {
      // The text moves one column right; a character in column 80 is lost.
      const int newLast = last < kLineWidth ? last + 1 : kLineWidth;
      for (int i = newLast; i > f; --i) line[i] = line[i - 1];
      line[f] = '\'';
      last = newLast;
    }
  }
  int s0 = start;
  while (s0 <= last && last > 0 && !s.command.errorFlag) {
    int w = s0 < 1 ? 1 : s0;
    while (w <= last && line[w] == ' ') ++w;
    // A stretch of blanks, such as the columns freed by squeezing, is
    // never a word.
    if (w > last) break;
    int e = w;
    while (e < last && line[e + 1] != ' ') ++e;

    const int q = FindChar(line, w + 1, e, '(');
    const int nameEnd = q > 0 ? q - 1 : e;
    MatrixHeader* header =
        FindMatrix(s.workspace, &line[w], nameEnd - w + 1);
    bool added = true;
    if (header != nullptr) {
      if (q > 0) e = DelimitSubscript(s, w, e, q, last);
      added = AppendToken(s, TokenKind::MatrixName, w, e, header);
    } else if (line[w] == '\'') {
      const int close = FindChar(line, w + 1, last, '\'');
      if (close > 0) {
        e = close;
        SqueezeBlanks(line, w, e);
      } else {
        line[e + 1] = '\'';
        e = e + 1;
      }
      added = AppendToken(s, TokenKind::FileName, w + 1, e - 1);
    } else if (e - w == 2 && line[w] == 'A' && line[w + 1] == 'L' &&
               line[w + 2] == 'L') {
      added = AppendToken(s, TokenKind::All, w, e);
    } else if (e - w < 4 && AllDigits(line, w, e)) {
      added = AppendToken(s, TokenKind::Integer, w, e);
    } else if (IsDigit(line[w]) || line[w] == '+' || line[w] == '-' ||
               line[w] == '.') {
      added = AppendToken(s, TokenKind::Real, w, e);
    } else if (e == last) {
      added = AppendToken(s, TokenKind::NewName, w, e);
    }
    // Any other word in the middle of the line is dropped silently.
    if (!added) return;
    s0 = e + 1;
  }
  if (!s.command.errorFlag) AppendToken(s, TokenKind::EndMarker, s0 + 1, s0 + 1);
}

}  // namespace quelmar
