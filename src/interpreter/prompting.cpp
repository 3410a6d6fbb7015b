#include "interpreter/prompting.hpp"

#include <cstdio>
#include <ostream>
#include <string>

#include "interpreter/argument_parsing.hpp"
#include "interpreter/base/command_table.hpp"
#include "interpreter/base/console_line.hpp"
#include "interpreter/base/session.hpp"
#include "workspace/matrix_display.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

bool Stopped(const Session& s) {
  return s.command.code == kCodeCancel || s.command.code == kCodeQuit;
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
  s.command.inputColumn += 2;
  if (separator == ')') {
    s.command.inputColumn += 18;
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
  const ArgumentRecord& r = s.command.argument[a];
  switch (r.kind) {
    case RecordKind::Matrix: WriteMatrixName(s, r.header->name, a); break;
    case RecordKind::All: out << "all matrices"; break;
    case RecordKind::FileName: WriteFileName(s, r.fileName); break;
    case RecordKind::Integer: out << r.integer; break;
    case RecordKind::Real: out << FixedPoint(r.real, s.settings.decimalPlaces); break;
    case RecordKind::NewName: out << r.newName.Trimmed(); break;
  }
}

}  // namespace

void WriteKindLabel(Session& s, ArgumentKind kind, char separator,
                    int position) {
  std::ostream& out = s.out();
  const std::string_view label = KindLabel(kind);
  s.command.inputColumn = static_cast<int>(label.size());
  out << label;
  if ((kind == ArgumentKind::Matrix || kind == ArgumentKind::Integer) &&
      separator == ';') {
    out << "List";
    s.command.inputColumn += 4;
  }
  if (separator != ';' && kind != ArgumentKind::FileName) {
    const char letter = KindLetter(kind);
    int count = 0;
    for (int i = 1; i <= position; ++i) {
      if (SpecChar(s.command.code, i) == letter) ++count;
    }
    out << count;
    s.command.inputColumn += 1;
  }
}

void PromptForArguments(Session& s) {
  ParseState& ps = s.command.parse;
  const int code = s.command.code;
  if (SpecChar(code, ps.p) != '.') {
    s.out() << '\n';
    EchoCommand(s);
  }
  while (SpecChar(code, ps.p) != '.' && !Stopped(s)) {
    s.command.errorFlag = false;
    if (ps.pp == ps.p) DecodeSpecItem(code, ps.kind, ps.separator, ps.pp);
    ShowPrompt(s, ps.kind, ps.separator, ps.pp);
    ReadAnswerLine(s, s.command.first, s.command.last);
    // Any way out of a prompt, a quit word included, only cancels.
    if (Stopped(s) || (s.command.last == 0 && ps.separator != ')')) {
      s.command.code = kCodeCancel;
      break;
    }
    Tokenise(s, s.command.first, s.command.last, ps.kind == ArgumentKind::FileName);
    if (s.command.errorFlag || Stopped(s)) continue;
    ps.k = 1;
    SatisfyItem(s, s.command.last);
  }
}

bool MakeDefaultName(Session& s, int k, int last) {
  (void)k;
  std::string name;
  const int code = s.command.code;
  if (code == kGet || code == kIdentity) {
    name = code == kGet ? "M" : "I";
    name += std::to_string(s.command.argument[1].integer);
  } else if (code >= 39 && code <= 45 && s.command.argumentCount >= 1 &&
             s.command.argument[s.command.argumentCount].kind == RecordKind::Matrix) {
    // The stored name, even when the argument had a subscript.
    name = s.command.argument[s.command.argumentCount].header->name.Trimmed().substr(0, 7);
    name += ResultSuffix(code);
  } else {
    return false;
  }
  const int length = static_cast<int>(name.size());
  if (last + length >= kLineWidth) return false;
  const int column = s.command.token[s.command.tokenCount].firstColumn;
  for (int i = 0; i < length; ++i) s.command.line[column + i] = name[static_cast<std::size_t>(i)];
  MatrixHeader* header = FindMatrix(s.workspace, name.data(), length);
  --s.command.tokenCount;  // the old end marker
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
  const std::string name(&s.command.line[a], static_cast<std::size_t>(b - a + 1));
  s.out() << "Do you really want to overwrite " << name << "? <YES> ";
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  if (Stopped(s)) return false;  // nothing is deleted
  if (first > 0 && s.command.line[first] == 'N') {
    s.command.errorFlag = true;
    s.command.code = kCodeCancel;
    return false;
  }
  // The answer replaced the line; the name must stand in its columns again.
  for (int i = a; i <= b; ++i) s.command.line[i] = name[static_cast<std::size_t>(i - a)];
  return true;
}

bool ConfirmWorkspaceOverwrite(Session& s) {
  if (!s.settings.warnOn) return true;
  s.out() << "Do you really want to overwrite the workspace? <YES> ";
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  if (Stopped(s)) return false;
  if (first > 0 && s.command.line[first] == 'N') {
    s.command.code = kCodeCancel;
    return false;
  }
  return true;
}

void WriteFileName(Session& s, const FileName& name) {
  s.out() << '\'' << name.Trimmed() << '\'';
}

void EchoCommand(Session& s) {
  std::ostream& out = s.out();
  const int code = s.command.code;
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
    if (a > s.command.argumentCount) {
      if (!s.command.executionPhase) {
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
    } else if (s.command.argument[a].kind == RecordKindOf(kind) ||
               (s.command.argument[a].kind == RecordKind::Matrix && kind == ArgumentKind::MatrixList)) {
      const RecordKind recordKind = s.command.argument[a].kind;
      WriteRecord(s, a);
      ++a;
      if (separator == ';') {
        while (a <= s.command.argumentCount && s.command.argument[a].kind == recordKind) {
          out << ' ';
          WriteRecord(s, a);
          ++a;
        }
      }
    } else if ((code == kNullspace || code == kOrthonormalize ||
                code == kSolve) &&
               kind == ArgumentKind::Integer) {
      const ArgumentRecord& r = s.command.argument[a];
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
