/*
 * Turns a command's template into an English sentence, filling its * places from the parsed
 * arguments. EchoCommand walks three things side by side: the template, the argument spec and the
 * argument records. Before execution, items without a record appear as labels from WriteKindLabel,
 * which the prompts use too; that function leaves the label's width in the shared input column.
 */
#include "interpreter/echo.hpp"

#include <cstdio>
#include <ostream>
#include <string>

#include "base/command_table.hpp"
#include "base/session.hpp"
#include "interpreter/spec_items.hpp"
#include "workspace/matrix_display.hpp"

namespace quelmar {

namespace {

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

// A real in fixed-point notation with the set number of decimals and no
// leading blanks. Zero has no sign.
std::string FixedPoint(Real value, int places) {
  const double x = value == 0.0f ? 0.0 : static_cast<double>(value);
  // A single-precision real has at most 39 digits before the point.
  std::string text(static_cast<std::size_t>(places) + 48, '\0');
  const int size = std::snprintf(text.data(), text.size(), "%.*f", places, x);
  // The count from snprintf leaves out the terminator, so this trims the buffer to the text
  // itself; a failed conversion gives an empty string.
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
  // The number tells items of one kind apart. With the spec M,M. the second item is decoded up to
  // position 4, where two M have been passed, so its label ends in 2.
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

void WriteFileName(Session& s, const FileName& name) {
  s.out() << '\'' << name.Trimmed() << '\'';
}

void EchoCommand(Session& s) {
  std::ostream& out = s.out();
  const CommandState& c = s.command;
  const int code = c.code;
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
    if (a > c.argumentCount) {
      if (!c.executionPhase) {
        WriteKindLabel(s, kind, separator, q);
      } else if (code == kDecimal) {
        // The numbers shown for a setting left out equal those InitialiseSession starts with, so
        // the two must change together.
        out << 2;
      } else if (code == kHeight) {
        out << 24;
      } else if (code == kWidth) {
        out << 80;
      } else {
        out << "[..]";
      }
    } else if (c.argument[a].kind == RecordKindOf(kind) ||
               (c.argument[a].kind == RecordKind::Matrix &&
                kind == ArgumentKind::MatrixList)) {
      const RecordKind recordKind = c.argument[a].kind;
      WriteRecord(s, a);
      ++a;
      if (separator == ';') {
        // A list item takes the whole run of records of one kind, so a following item of another
        // kind still finds its own record.
        while (a <= c.argumentCount && c.argument[a].kind == recordKind) {
          out << ' ';
          WriteRecord(s, a);
          ++a;
        }
      }
    } else if ((code == kNullspace || code == kOrthonormalize ||
                code == kSolve) &&
               kind == ArgumentKind::Integer) {
      const ArgumentRecord& r = c.argument[a];
      // Record a is not the integer asked for, so it is not consumed and stays for the next item.
      // The number shown is its smaller dimension: 3 for 3 rows by 5 columns.
      out << (r.rowCount < r.colCount ? r.rowCount : r.colCount);
    } else {
      out << "[...]";
    }
    int mark = q;
    // From the separator this skips the check digits: in M,12N. q goes from 2 to 5.
    NextSpecItem(code, q, mark);
  }
  out << '\n';
}

}  // namespace quelmar
