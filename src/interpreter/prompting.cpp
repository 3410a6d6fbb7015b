#include "interpreter/prompting.hpp"

#include <cstdio>
#include <ostream>
#include <string>

#include "interpreter/argument_parsing.hpp"
#include "interpreter/command_table.hpp"
#include "interpreter/line_reading.hpp"
#include "interpreter/session.hpp"
#include "workspace/matrix_display.hpp"

namespace quelmar {
namespace {

bool Stopped(const Session& s) {
  return s.commandCode == kCodeCancel || s.commandCode == kCodeQuit;
}

char KindLetter(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::Matrix: return 'M';
    case ArgumentKind::MatrixList: return 'A';
    case ArgumentKind::FileName: return 'F';
    case ArgumentKind::Integer: return 'I';
    case ArgumentKind::Real: return 'R';
    case ArgumentKind::NewMatrix: return 'N';
  }
  return 'N';
}

void ShowPrompt(Session& s, ArgumentKind kind, char separator, int position) {
  std::ostream& out = s.out();
  WriteKindLabel(s, kind, separator, position);
  out << ": ";
  s.inputColumn += 2;
  if (separator == ')') {
    s.inputColumn += 18;
    out << "<default "
        << (kind == ArgumentKind::Integer ? "Integer" : "NewName") << "> ";
  }
}

// A real in fixed-point notation with the set number of decimals and no
// leading blanks. Zero has no sign.
std::string FixedPoint(Real value, int places) {
  const double x = value == 0.0f ? 0.0 : static_cast<double>(value);
  // A single-precision real has at most 39 digits before the point.
  std::string text(static_cast<std::size_t>(places) + 48, '\0');
  const int size = std::snprintf(text.data(), text.size(), "%.*f", places, x);
  text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return text;
}

void WriteRecord(Session& s, int a) {
  std::ostream& out = s.out();
  const ArgumentRecord& r = s.argument[a];
  switch (r.kind) {
    case 0: WriteMatrixName(s, r.header->name, a); break;
    case 1: out << "all matrices"; break;
    case 2: WriteFileName(s, r.fileName); break;
    case 3: out << r.integer; break;
    case 4: out << FixedPoint(r.real, s.settings.decimalPlaces); break;
    case 5: out << r.newName.Trimmed(); break;
    default: break;
  }
}

}  // namespace

void WriteKindLabel(Session& s, ArgumentKind kind, char separator,
                    int position) {
  std::ostream& out = s.out();
  const std::string_view label = KindLabel(kind);
  s.inputColumn = static_cast<int>(label.size());
  out << label;
  if ((kind == ArgumentKind::Matrix || kind == ArgumentKind::Integer) &&
      separator == ';') {
    out << "List";
    s.inputColumn += 4;
  }
  if (separator != ';' && kind != ArgumentKind::FileName) {
    const char letter = KindLetter(kind);
    int count = 0;
    for (int i = 1; i <= position; ++i) {
      if (SpecChar(s.commandCode, i) == letter) ++count;
    }
    out << count;
    s.inputColumn += 1;
  }
}

void PromptForArguments(Session& s) {
  ParseState& ps = s.parse;
  const int code = s.commandCode;
  if (SpecChar(code, ps.p) != '.') {
    s.out() << '\n';
    EchoCommand(s);
  }
  while (SpecChar(code, ps.p) != '.' && !Stopped(s)) {
    s.errorFlag = false;
    if (ps.pp == ps.p) DecodeSpecItem(code, ps.kind, ps.separator, ps.pp);
    ShowPrompt(s, ps.kind, ps.separator, ps.pp);
    ReadAnswerLine(s, s.first, s.last);
    // Any way out of a prompt, a quit word included, only cancels.
    if (Stopped(s) || (s.last == 0 && ps.separator != ')')) {
      s.commandCode = kCodeCancel;
      break;
    }
    Tokenise(s, s.first, s.last, ps.kind == ArgumentKind::FileName);
    if (s.errorFlag || Stopped(s)) continue;
    ps.k = 1;
    SatisfyItem(s, s.last);
  }
}

bool MakeDefaultName(Session& s, int k, int last) {
  (void)k;
  std::string name;
  const int code = s.commandCode;
  if (code == kGet || code == kIdentity) {
    name = code == kGet ? "M" : "I";
    name += std::to_string(s.argument[1].integer);
  } else if (code >= 39 && code <= 45 && s.argumentCount >= 1 &&
             s.argument[s.argumentCount].kind == 0) {
    // The stored name, even when the argument had a subscript.
    name = s.argument[s.argumentCount].header->name.Trimmed().substr(0, 7);
    name += ResultSuffix(code);
  } else {
    return false;
  }
  const int length = static_cast<int>(name.size());
  if (last + length >= kLineWidth) return false;
  const int column = s.token[s.tokenCount].firstColumn;
  for (int i = 0; i < length; ++i) s.line[column + i] = name[static_cast<std::size_t>(i)];
  MatrixHeader* header = FindMatrix(s.workspace, name.data(), length);
  --s.tokenCount;  // the old end marker
  if (!AddToken(s, header != nullptr ? TokenKind::MatrixName : TokenKind::NewName,
                column, column + length - 1, header)) {
    return false;
  }
  if (!AddToken(s, TokenKind::EndMarker, column + length + 1,
                column + length + 1)) {
    return false;
  }
  return true;
}

bool ConfirmMatrixOverwrite(Session& s, int a, int b) {
  if (!s.settings.warnOn) return true;
  const std::string name(&s.line[a], static_cast<std::size_t>(b - a + 1));
  s.out() << "Do you really want to overwrite " << name << "? <YES> ";
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  if (Stopped(s)) return false;  // nothing is deleted
  if (first > 0 && s.line[first] == 'N') {
    s.errorFlag = true;
    s.commandCode = kCodeCancel;
    return false;
  }
  // The answer replaced the line; the name must stand in its columns again.
  for (int i = a; i <= b; ++i) s.line[i] = name[static_cast<std::size_t>(i - a)];
  return true;
}

bool ConfirmWorkspaceOverwrite(Session& s) {
  if (!s.settings.warnOn) return true;
  s.out() << "Do you really want to overwrite the workspace? <YES> ";
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  if (Stopped(s)) return false;
  if (first > 0 && s.line[first] == 'N') {
    s.commandCode = kCodeCancel;
    return false;
  }
  return true;
}

void WriteFileName(Session& s, const FileName& name) {
  s.out() << '\'' << name.Trimmed() << '\'';
}

void EchoCommand(Session& s) {
  std::ostream& out = s.out();
  const int code = s.commandCode;
  int a = 1;
  int q = 1;
  for (int t = 1; t <= 36; ++t) {
    const char ch = TemplateChar(code, t);
    if (ch == ':' || ch == '\0') break;
    if (ch >= '1' && ch <= '9') {
      out << Phrase(ch - '0');
      continue;
    }
    if (ch != '*') {
      out << ch;
      continue;
    }
    ArgumentKind kind;
    char separator;
    DecodeSpecItem(code, kind, separator, q);
    if (a > s.argumentCount) {
      if (!s.executionPhase) {
        WriteKindLabel(s, kind, separator, q);
      } else if (code == kDecimal) {
        out << 2;
      } else if (code == kHeight) {
        out << 24;
      } else if (code == kWidth) {
        out << 80;
      } else {
        out << "[..]";
      }
    } else if (s.argument[a].kind == static_cast<std::uint8_t>(kind) ||
               (s.argument[a].kind == 0 && kind == ArgumentKind::MatrixList)) {
      const std::uint8_t recordKind = s.argument[a].kind;
      WriteRecord(s, a);
      ++a;
      if (separator == ';') {
        while (a <= s.argumentCount && s.argument[a].kind == recordKind) {
          out << ' ';
          WriteRecord(s, a);
          ++a;
        }
      }
    } else if ((code == kNullspace || code == kOrthonormalize ||
                code == kSolve) &&
               kind == ArgumentKind::Integer) {
      const ArgumentRecord& r = s.argument[a];
      out << (r.rowCount < r.colCount ? r.rowCount : r.colCount);
    } else {
      out << "[...]";
    }
    int mark = q;
    NextSpecItem(code, q, mark);
  }
  out << '\n';
}

}  // namespace quelmar
