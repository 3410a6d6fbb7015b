/*
 * Serves one item of a command's argument spec from the tokens of the typed line and leaves the
 * result as a checked record. SatisfyItem drives the work: MatchArgument decides whether the
 * current token fits, then for each token taken ParseArgument fills a record, CheckArgument runs
 * the two-digit checks listed in the spec, and FinishArgument copies matrix blocks and converts
 * numbers. The record being built sits at argumentCount + 1 and is counted after all three have
 * passed, so a failure leaves it uncounted. Failures travel through errorFlag and the Stopped
 * state, which have to be tested between the steps.
 */
#include "interpreter/argument_parsing.hpp"

#include "base/characters.hpp"
#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/file_names.hpp"
#include "base/session.hpp"
#include "interpreter/default_names.hpp"
#include "interpreter/questions.hpp"
#include "interpreter/spec_items.hpp"
#include "interpreter/submatrix.hpp"
#include "storage/file_layer.hpp"
#include "storage/group_storage.hpp"
#include "workspace/number_reading.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

bool IsLetterOrDigit(char ch) { return IsUpperLetter(ch) || IsDigit(ch); }

// Tokens count from 1. Callers may ask for one past the last, as MatchArgument does with k + 1,
// and get an end marker instead of a stale entry.
LineToken TokenAt(const CommandState& c, int k) {
  if (k >= 1 && k <= c.tokenCount) return c.token[k];
  LineToken end;  // defensive: an end marker after the last token
  end.kind = TokenKind::EndMarker;
  const int col = c.tokenCount > 0 ? c.token[c.tokenCount].lastColumn : 1;
  end.firstColumn = end.lastColumn = static_cast<Int16>(col);
  return end;
}

// Compares header pointers, not name text, and looks at counted records only, so the argument now
// being matched is not among them.
bool IsOperandOfCommand(const CommandState& c, const MatrixHeader* header) {
  for (int r = 1; r <= c.argumentCount; ++r) {
    const ArgumentRecord& rec = c.argument[r];
    if (rec.kind == RecordKind::Matrix && rec.header == header) return true;
  }
  return false;
}

// Decides whether token k can serve an item of this kind; reports the
// error of a required item that it cannot serve.
bool MatchArgument(Session& s, ArgumentKind kind, char& separator, int k,
                   int last) {
  // A closing parenthesis marks an optional item. Its mismatch goes unreported, which lets
  // SatisfyItem skip it.
  const bool optional = separator == ')';
  LineToken t = TokenAt(s.command, k);
  const int a = t.firstColumn;
  const int b = t.lastColumn;
  switch (kind) {
    case ArgumentKind::Matrix:
      if (t.kind == TokenKind::MatrixName) return true;
      if (!optional) ReportError(s, 1, a, b);
      return false;
    case ArgumentKind::MatrixList:
      if (t.kind == TokenKind::MatrixName || t.kind == TokenKind::All) {
        return true;
      }
      if (!optional) ReportError(s, 6, a, b);
      return false;
    case ArgumentKind::FileName:
      if (t.kind == TokenKind::FileName) return true;
      if (!optional) ReportError(s, 5, a, b);
      return false;
    case ArgumentKind::Integer:
      if (t.kind == TokenKind::Integer) return true;
      if (!optional) ReportError(s, 4, a, b);
      return false;
    case ArgumentKind::Real:
      if (t.kind == TokenKind::MatrixName || t.kind == TokenKind::Integer ||
          t.kind == TokenKind::Real) {
        return true;
      }
      if (!optional) ReportError(s, 3, a, b);
      return false;
    case ArgumentKind::NewMatrix:
      break;
  }

  if (t.kind != TokenKind::MatrixName && t.kind != TokenKind::NewName &&
      optional) {
    // The name made up stands before the new end marker, and is the token
    // that now serves the item; from now on the item is required.
    if (MakeDefaultName(s, last)) {
      // The end marker is now the last token, so the made-up name is the one before it: token 3 of
      // 4. parse.k must follow, because SatisfyItem parses from there.
      k = s.command.tokenCount - 1;
      s.command.parse.k = k;
      t = TokenAt(s.command, k);
    }
    separator = ',';
    // A line already holding the most tokens has no room for the made-up
    // name's end marker; that report canceled the command, nothing follows.
    if (Stopped(s)) return false;
  }
  const int ta = t.firstColumn;
  const int tb = t.lastColumn;
  // An existing matrix can take the result only when its name ends the line; followed by another
  // token, it is refused like any other misfit. A rename accepts new names only.
  const bool serves =
      t.kind == TokenKind::NewName ||
      (t.kind == TokenKind::MatrixName &&
       TokenAt(s.command, k + 1).kind == TokenKind::EndMarker &&
       s.command.code != kRename);
  if (!serves) {
    ReportError(s, 2, ta, tb);
    return false;
  }
  if (t.kind == TokenKind::MatrixName) {
    // Deleting a matrix that an earlier argument names would leave that record's header pointing
    // at something gone. A result also replaces a whole matrix, so its token may not contain a
    // parenthesis.
    if (IsOperandOfCommand(s.command, t.header) ||
        FindChar(s.command.line, ta, tb, '(') > 0) {
      ReportError(s, 23, ta, tb);
      return false;
    }
    if (!ConfirmMatrixOverwrite(s, ta, tb)) return false;
    DeleteMatrix(s.workspace, t.header);
    // With the old matrix deleted, the token must turn into a new name; otherwise ParseArgument
    // would follow the header of a matrix that no longer exists.
    s.command.token[k].kind = TokenKind::NewName;
    s.command.token[k].header = nullptr;
  }
  return true;
}

// Length of the run of same-kind tokens starting at k, at least 1. Two matrix names followed by an
// integer give 2.
int CountList(const CommandState& c, int k) {
  int n = 1;
  while (k + n <= c.tokenCount && c.token[k + n].kind == c.token[k].kind) ++n;
  return n;
}

void ParseArgument(Session& s, int k) {
  // The record is built one past the counted ones; SatisfyItem raises the count later, so the
  // three steps must all use this same index.
  const int r = s.command.argumentCount + 1;
  if (r > kMaxArguments) {
    ReportError(s, 62, 0, 0);
    s.command.code = kCodeCancel;
    return;
  }
  const LineToken t = TokenAt(s.command, k);
  const int a = t.firstColumn;
  const int b = t.lastColumn;
  ArgumentRecord& rec = s.command.argument[r];
  // A record past those written is still as the command state's renewal
  // left it.
  if (r > s.command.recordsWritten) {
    // recordsWritten is a high-water mark. A slot at or below it may hold fields of an attempt
    // that failed, and those are cleared so they cannot mix with the new values.
    s.command.recordsWritten = r;
  } else {
    rec = ArgumentRecord{};
  }
  switch (t.kind) {
    case TokenKind::All:
      rec.kind = RecordKind::All;
      break;
    case TokenKind::FileName: {
      // The length is b - a + 1, so a name of exactly kFileNameLength characters passes and one
      // character more is refused.
      if (b - a >= kFileNameLength) {
        ReportError(s, 50, a, b);
        return;
      }
      FileName name;
      for (int i = a; i <= b; ++i) name.c[i - a] = s.command.line[i];
      const bool workspace = s.command.code == kRestore || s.command.code == kStore;
      AddDefaultExtension(name, workspace ? ".WOR" : ".MAT");
      rec.fileName = name;
      rec.kind = RecordKind::FileName;
      break;
    }
    case TokenKind::Integer:
      rec.integer = static_cast<Int16>(ParseInteger(s, a, b));
      rec.kind = RecordKind::Integer;
      break;
    case TokenKind::Real: {
      TextField text;
      // Text fields count from 1: a number in columns 5 to 8 goes to positions 1 to 4.
      for (int i = a; i <= b; ++i) text[i - a + 1] = s.command.line[i];
      Real value = 0.0f;
      // The flag is lowered first so that, after the call, it tells of this number alone.
      s.command.errorFlag = false;
      ReadNumber(s, text, value);
      if (s.command.errorFlag) {
        ReportError(s, 21, a, b);
        return;
      }
      rec.real = value;
      rec.kind = RecordKind::Real;
      break;
    }
    case TokenKind::NewName: {
      const int length = b - a + 1;
      if (!IsUpperLetter(s.command.line[a]) || length > kNameLength) {
        ReportError(s, 23, a, b);
        return;
      }
      for (int i = a + 1; i <= b; ++i) {
        if (!IsLetterOrDigit(s.command.line[i])) {
          ReportError(s, 23, a, b);
          return;
        }
      }
      MatrixName name;
      for (int i = a; i <= b; ++i) name.c[i - a] = s.command.line[i];
      rec.newName = name;
      rec.kind = RecordKind::NewName;
      break;
    }
    case TokenKind::MatrixName:
      rec.kind = RecordKind::Matrix;
      rec.header = t.header;
      ReadSubscript(s, rec, a, b);
      break;
    case TokenKind::EndMarker:
      break;
  }
}

// Searches backwards and passes over numbers and files, so checks 41 and 42 compare with the
// closest matrix before r. Null means there is none, and those checks then pass.
const ArgumentRecord* NearestEarlierMatrix(const CommandState& c, int r) {
  for (int i = r - 1; i >= 1; --i) {
    if (c.argument[i].kind == RecordKind::Matrix) return &c.argument[i];
  }
  return nullptr;
}

// Bounds are 1-based and inclusive. The header is followed without a test, so the record must be
// of matrix kind.
bool WholeMatrixSelected(const ArgumentRecord& rec) {
  const MatrixHeader& h = *rec.header;
  return rec.firstRow == 1 && rec.lastRow == h.rows && rec.firstCol == 1 &&
         rec.lastCol == h.cols;
}

// Whether the checks that follow position pp of the spec (two digits each)
// include the one given.
bool ChecksAsk(int code, int pp, const char* check) {
  // Stops at the first pair that is not two digits, which ends the checks of this item. After
  // check 50, the digits "5153" answer yes for 53.
  for (int p = pp + 1; IsDigit(SpecChar(code, p)) && IsDigit(SpecChar(code, p + 1)); p += 2) {
    if (SpecChar(code, p) == check[0] && SpecChar(code, p + 1) == check[1]) return true;
  }
  return false;
}

// Runs the checks in spec order until errorFlag is raised. pp is a local copy, so the caller's
// position still marks the item when FinishArgument needs it.
void CheckArgument(Session& s, int pp, int k) {
  const int r = s.command.argumentCount + 1;
  ArgumentRecord& rec = s.command.argument[r];
  const LineToken t = TokenAt(s.command, k);
  const int a = t.firstColumn;
  const int b = t.lastColumn;
  // Kept across rounds of the loop: check 50 fills it and 51 to 53 read it, so a spec must list 50
  // before them.
  FileStatus file;
  while (!s.command.errorFlag && IsDigit(SpecChar(s.command.code, pp + 1)) &&
         IsDigit(SpecChar(s.command.code, pp + 2))) {
    // The digits '4' and '1' give 4 * 10 + 1 = 41. For most checks this is also the number of the
    // error reported.
    const int check = (SpecChar(s.command.code, pp + 1) - '0') * 10 +
                      (SpecChar(s.command.code, pp + 2) - '0');
    pp += 2;
    switch (check) {
      case 41: {
        const ArgumentRecord* earlier = NearestEarlierMatrix(s.command, r);
        if (earlier != nullptr && rec.colCount != earlier->colCount) {
          ReportError(s, 41, a, b);
        }
        break;
      }
      case 42: {
        const ArgumentRecord* earlier = NearestEarlierMatrix(s.command, r);
        if (earlier != nullptr && rec.rowCount != earlier->rowCount) {
          ReportError(s, 42, a, b);
        }
        break;
      }
      case 43:
        // Compares with the record directly before, as a matrix product needs: 2 by 3 followed by
        // 3 by 4 passes, since 3 equals 3.
        if (r > 1 && rec.rowCount != s.command.argument[r - 1].colCount) {
          ReportError(s, 43, a, b);
        }
        break;
      case 44:
        // A typed number passes untested; a matrix standing for a number must be 1 by 1.
        if (rec.kind == RecordKind::Matrix && (rec.rowCount != 1 || rec.colCount != 1)) {
          ReportError(s, 44, a, b);
        }
        break;
      case 46:
        if (rec.rowCount != rec.colCount) ReportError(s, 46, a, b);
        break;
      case 47:
        if (rec.kind == RecordKind::Integer && rec.integer == 0) ReportError(s, 47, a, b);
        break;
      case 48:
        if (rec.kind == RecordKind::Matrix &&
            rec.header->kind != MatrixKind::Eigenvectors &&
            !WholeMatrixSelected(rec)) {
          ReportError(s, 48, a, b);
        }
        break;
      case 49:
        // An empty workspace loses nothing, so no question is asked. A refusal raises the flag
        // without an error report.
        if (!s.workspace.Empty() && !ConfirmWorkspaceOverwrite(s)) {
          s.command.errorFlag = true;
        }
        break;
      case 50:
        // A file that is only read is not examined as a place to write.
        file = ChecksAsk(s.command.code, pp, "53") ? FileCheck(s, rec.fileName)
                                                   : FileCheckForReading(s, rec.fileName);
        if (!file.validName) ReportError(s, 50, a, b);
        break;
      case 51:
        if (!file.exists) ReportError(s, 51, a, b);
        break;
      case 52:
        if (!file.readable) ReportError(s, 52, a, b);
        break;
      case 53:
        if (!file.writable) ReportError(s, 53, a, b);
        break;
      case 54:
        if (rec.header->kind == MatrixKind::Eigenvectors &&
            rec.colCount > rec.rowCount) {
          ReportError(s, 54, a, b);
        }
        break;
      case 65:
        if (s.workspace.Empty()) {
          ReportError(s, 65, 0, 0);
          s.command.code = kCodeCancel;
        }
        break;
      case 66:
        if (!GroupStorageReadable(s)) {
          ReportError(s, 66, 0, 0);
          s.command.code = kCodeCancel;
        }
        break;
      case 67:
        if (!GroupStorageAppendable(s)) {
          ReportError(s, 67, 0, 0);
          s.command.code = kCodeCancel;
        }
        break;
      default:
        break;
    }
  }
}

void FinishArgument(Session& s, int pp) {
  ArgumentRecord& rec = s.command.argument[s.command.argumentCount + 1];
  const int code = s.command.code;
  // These three commands get no copy of the matrix's values; their records keep just the header
  // and the selection.
  if (rec.kind == RecordKind::Matrix && code != kDelete && code != kDescribe &&
      code != kRename) {
    if (!CopyArgumentBlock(s, rec)) return;
  }
  // An item of kind R ends as a real number whatever was typed: integer 3 becomes 3.0, and a
  // matrix gives the first element of its block. The block copy above must therefore come first.
  if (SpecChar(code, pp - 1) == 'R') {
    if (rec.kind == RecordKind::Integer) {
      rec.real = static_cast<Real>(rec.integer);
      rec.kind = RecordKind::Real;
    } else if (rec.kind == RecordKind::Matrix) {
      rec.real = s.workspace.pool[rec.blockStart];
      rec.kind = RecordKind::Real;
    }
  }
}

}  // namespace

ItemOutcome SatisfyItem(Session& s, int last) {
  ParseState& ps = s.command.parse;
  // Read before matching, because MatchArgument may change the separator to a comma when it makes
  // up a name.
  const bool optional = ps.separator == ')';
  if (!MatchArgument(s, ps.kind, ps.separator, ps.k, last)) {
    if (optional && !s.command.errorFlag && !Stopped(s)) {
      NextSpecItem(s.command.code, ps.pp, ps.p);
      return ItemOutcome::Skipped;
    }
    return ItemOutcome::Failed;
  }
  if (Stopped(s)) return ItemOutcome::Failed;
  // The semicolon marks a list. Its length is fixed here, before parse.k starts to move.
  const int n = ps.separator == ';' ? CountList(s.command, ps.k) : 1;
  for (int i = 0; i < n; ++i) {
    ParseArgument(s, ps.k);
    if (!s.command.errorFlag) CheckArgument(s, ps.pp, ps.k);
    if (!s.command.errorFlag) FinishArgument(s, ps.pp);
    if (s.command.errorFlag || Stopped(s)) return ItemOutcome::Failed;
    // Both move on only after a token has passed every step. If the third of a list fails, two
    // records stay counted and parse.k points at the third.
    ++ps.k;
    ++s.command.argumentCount;
  }
  NextSpecItem(s.command.code, ps.pp, ps.p);
  return ItemOutcome::Satisfied;
}


}  // namespace quelmar
