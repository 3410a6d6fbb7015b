// PROC: the workspace store.
#include "workspace/workspace.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "interpreter/error_report.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

namespace {

// The largest request, extra entries included, that a size can express.
constexpr std::int64_t kLargestRequest = 32766;

// Imaginary part of eigenvalue k (1..n) of an Eigenvectors matrix: row k
// of its stored column n + 2.
Real EigenvalueImaginary(const Workspace& ws, const MatrixHeader& h, int k) {
  return ws.pool[ElementPosition(h.start, k, h.rows + 2, h.rows)];
}

// The eigenvalue columns can be read only when the header really carries
// them (a restored file is checked for this, but nothing else is).
bool HasEigenvalueColumns(const MatrixHeader& h) {
  return h.kind == MatrixKind::Eigenvectors && h.rows >= 1 &&
         h.cols == h.rows + 2;
}

}  // namespace

Workspace::~Workspace() { ClearWorkspace(*this); }

MatrixHeader* FindMatrix(const Workspace& ws, const char* text, int length) {
  if (ws.newest == nullptr || length < 1 || length > kNameLength) {
    return nullptr;
  }
  MatrixHeader* h = ws.newest;
  do {
    const auto& stored = h->name.c;
    bool same = std::equal(text, text + length, stored.begin());
    if (same && (length == kNameLength || stored[length] == ' ')) return h;
    h = h->older;
  } while (h != ws.newest);
  return nullptr;
}

MatrixHeader* FindMatrix(const Workspace& ws, const MatrixName& name) {
  if (ws.newest == nullptr) return nullptr;
  MatrixHeader* h = ws.newest;
  do {
    if (h->name == name) return h;
    h = h->older;
  } while (h != ws.newest);
  return nullptr;
}

bool EnsureRoom(Session& s, int n) {
  Workspace& ws = s.workspace;
  if (ws.FreeArea() < n && !ws.Empty()) CompactPool(ws);
  if (ws.FreeArea() < n) {
    ReportError(s, kWorkspaceFull, 0, 0);
    s.commandCode = kCodeCancel;
    return false;
  }
  return true;
}

void CompactPool(Workspace& ws) {
  std::vector<MatrixHeader*> byStart;
  if (ws.newest != nullptr) {
    // Oldest to newest, so that equal starts (only possible for matrices
    // without entries) keep their creation order.
    MatrixHeader* h = ws.newest->newer;
    do {
      byStart.push_back(h);
      h = h->newer;
    } while (h != ws.newest->newer);
  }
  std::stable_sort(byStart.begin(), byStart.end(),
                   [](const MatrixHeader* a, const MatrixHeader* b) {
                     return a->start < b->start;
                   });
  int p = 1;
  for (MatrixHeader* h : byStart) {
    // Destination never lies above the source, so copying upward through
    // the positions never overwrites an entry before it is read.
    for (int k = 0; k < h->count; ++k) ws.pool[p + k] = ws.pool[h->start + k];
    h->start = static_cast<Int16>(p);
    p += std::max<int>(h->count, 0);
  }
  ws.firstFree = static_cast<Int16>(p);
}

MatrixHeader* LinkNewHeader(Workspace& ws) {
  auto* h = new MatrixHeader;
  if (ws.newest == nullptr) {
    h->newer = h;
    h->older = h;
  } else {
    MatrixHeader* oldest = ws.newest->newer;
    h->older = ws.newest;
    h->newer = oldest;
    ws.newest->newer = h;
    oldest->older = h;
  }
  ws.newest = h;
  return h;
}

MatrixHeader* CreateMatrix(Session& s, int rows, int cols, int extra,
                           int nameArgument) {
  return CreateNamedMatrix(s, rows, cols, extra,
                           s.argument[nameArgument].newName);
}

MatrixHeader* CreateNamedMatrix(Session& s, int rows, int cols, int extra,
                                const MatrixName& name) {
  Workspace& ws = s.workspace;
  const std::int64_t count = std::int64_t{rows} * cols;
  const std::int64_t size = count + extra;
  if (rows < 0 || cols < 0 || size > kLargestRequest) {
    ReportError(s, kWorkspaceFull, 0, 0);
    return nullptr;
  }
  if (!EnsureRoom(s, static_cast<int>(size))) return nullptr;
  // A negative extra lets the result reach into the caller's argument
  // copies, but never past the end of the pool.
  if (ws.firstFree + count - 1 > kPoolSize) {
    ReportError(s, kWorkspaceFull, 0, 0);
    return nullptr;
  }
  MatrixHeader* h = LinkNewHeader(ws);
  h->name = name;
  h->kind = MatrixKind::Plain;
  h->rows = static_cast<Int16>(rows);
  h->cols = static_cast<Int16>(cols);
  h->count = static_cast<Int16>(count);
  h->start = ws.firstFree;
  ws.firstFree = static_cast<Int16>(ws.firstFree + count);
  return h;
}

void DeleteMatrix(Workspace& ws, MatrixHeader* header) {
  if (header == nullptr) return;
  if (header->newer == header) {
    ws.newest = nullptr;
    ws.firstFree = 1;
  } else {
    header->newer->older = header->older;
    header->older->newer = header->newer;
    if (ws.newest == header) ws.newest = header->older;
  }
  delete header;
}

void ClearWorkspace(Workspace& ws) {
  if (ws.newest != nullptr) {
    // Break the circle, then walk it from the oldest.
    MatrixHeader* h = ws.newest->newer;
    ws.newest->newer = nullptr;
    while (h != nullptr) {
      MatrixHeader* next = h->newer;
      delete h;
      h = next;
    }
  }
  ws.newest = nullptr;
  ws.firstFree = 1;
}

bool CopyArgumentBlock(Session& s, ArgumentRecord& record) {
  Workspace& ws = s.workspace;
  const MatrixHeader& h = *record.header;
  const int rowCount = std::max<int>(record.rowCount, 0);
  const int colCount = std::max<int>(record.colCount, 0);
  const bool eigen = h.kind == MatrixKind::Eigenvectors;
  const int needed = rowCount * colCount + (eigen ? 2 * rowCount : 0);
  if (!EnsureRoom(s, needed)) return false;
  ws.lastFree = static_cast<Int16>(ws.lastFree - needed);
  record.blockStart = static_cast<Int16>(ws.lastFree + 1);
  const int b = record.blockStart;
  for (int j = 1; j <= colCount; ++j) {
    for (int i = 1; i <= rowCount; ++i) {
      ws.pool[ElementPosition(b, i, j, rowCount)] =
          ws.pool[ElementPosition(h.start, record.firstRow + i - 1,
                                  record.firstCol + j - 1, h.rows)];
    }
  }
  if (eigen && HasEigenvalueColumns(h)) {
    const int n = h.rows;
    for (int k = 1; k <= rowCount; ++k) {
      const int e = record.firstCol + k - 1;  // eigenvalue of block column k
      if (e < 1 || e > n) continue;
      ws.pool[ElementPosition(b, k, colCount + 1, rowCount)] =
          ws.pool[ElementPosition(h.start, e, n + 1, n)];
      ws.pool[ElementPosition(b, k, colCount + 2, rowCount)] =
          ws.pool[ElementPosition(h.start, e, n + 2, n)];
    }
  }
  return true;
}

int WorkspaceRoom(const Workspace& ws) {
  int held = 0;
  if (ws.newest != nullptr) {
    const MatrixHeader* h = ws.newest;
    do {
      held += h->count;
      h = h->older;
    } while (h != ws.newest);
  }
  return kPoolSize - held;
}

void SelectEigenvectorColumns(const Workspace& ws, ArgumentRecord& record) {
  const MatrixHeader* h = record.header;
  if (h != nullptr && HasEigenvalueColumns(*h)) {
    const int n = h->rows;
    if (record.lastCol > n) record.lastCol = static_cast<Int16>(n);
    if (record.firstCol > 1 && record.firstCol <= n &&
        0.0f > EigenvalueImaginary(ws, *h, record.firstCol)) {
      --record.firstCol;
    }
    if (record.lastCol >= 1 && record.lastCol < n &&
        EigenvalueImaginary(ws, *h, record.lastCol) > 0.0f) {
      ++record.lastCol;
    }
  }
  record.rowCount = static_cast<Int16>(record.lastRow - record.firstRow + 1);
  record.colCount = static_cast<Int16>(record.lastCol - record.firstCol + 1);
}

}  // namespace quelmar
