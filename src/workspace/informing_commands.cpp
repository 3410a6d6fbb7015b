// EXEC08: Display, Describe, List and Workspace. None of them changes the
// workspace, and none can fail once it runs: names, selections and the
// room for Display's copy were settled by the interpreter.
#include <iomanip>
#include <ostream>

#include "base/command_table.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "workspace/matrix_display.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

namespace {

// One line per matrix, with the dimensions as stored: a matrix of
// eigenvectors counts its two eigenvalue columns.
void WriteDescribeLine(Session& s, const MatrixHeader& h) {
  std::ostream& out = s.out();
  out.write(h.name.c.data(), kNameLength);
  out << " : " << std::setw(2) << h.rows << (h.rows == 1 ? " row   " : " rows  ")
      << std::setw(2) << h.cols
      << (h.cols == 1 ? " column. " : " columns.");
  if (h.kind == MatrixKind::Eigenvectors) {
    out << " (Matrix of eigenvectors of ";
    WriteMatrixName(s, h.sourceName, 0);
    out << ".)";
  } else if (h.kind == MatrixKind::Reduced) {
    out << " (Reduced matrix of ";
    WriteMatrixName(s, h.sourceName, 0);
    out << ".)";
  }
  out << '\n';
}

void ListMatrices(Session& s) {
  std::ostream& out = s.out();
  out << '\n';
  const MatrixHeader* newest = s.workspace.newest;
  if (newest == nullptr) {
    out << "No matrices are in the workspace\n";
    return;
  }
  const MatrixHeader* h = newest;
  do {
    WriteDescribeLine(s, *h);
    h = h->older;
  } while (h != newest);
}

void Describe(Session& s) {
  for (int i = 1; i <= s.command.argumentCount; ++i) {
    if (s.command.argument[i].kind == RecordKind::All) {
      ListMatrices(s);
      return;
    }
  }
  s.out() << '\n';
  for (int i = 1; i <= s.command.argumentCount; ++i) {
    WriteDescribeLine(s, *s.command.argument[i].header);
  }
}

void Display(Session& s) {
  const ArgumentRecord& m = s.command.argument[1];
  DisplayMatrix(s, m.blockStart, m.rowCount, m.colCount, m.firstRow,
                m.firstCol, m.header->kind);
}

void ReportRoom(Session& s) {
  s.out() << "\nThe workspace has room for " << WorkspaceRoom(s.workspace)
          << " additional matrix entries.\n";
}

}  // namespace

void EXEC08(Session& s) {
  switch (s.command.code) {
    case kDescribe: Describe(s); break;
    case kDisplay: Display(s); break;
    case kList: ListMatrices(s); break;
    case kWorkspace: ReportRoom(s); break;
    default: break;
  }
}

}  // namespace quelmar
