// PROC: the workspace store.
#include "workspace/workspace.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/characters.hpp"


namespace quelmar {

namespace {

// The largest request, extra entries included, that a size can express.
constexpr std::int64_t kLargestRequest = 32766;

}  // namespace

Workspace::~Workspace() {
  ClearWorkspace(*this);
  while (spare != nullptr) {
    MatrixHeader* next = spare->older;
    delete spare;
    spare = next;
  }
}

bool IsWellFormedName(const MatrixName& name) {
  if (!IsUpperLetter(name.c[0])) return false;
  std::size_t k = 1;
  while (k < name.c.size() && (IsUpperLetter(name.c[k]) || IsDigit(name.c[k]))) ++k;
  while (k < name.c.size() && name.c[k] == ' ') ++k;
  return k == name.c.size();
}

MatrixHeader* FindMatrix(const Workspace& ws, const char* text, int length) {
  if (ws.newest == nullptr || length < 1 || length > kNameLength) {
    return nullptr;
  }
  MatrixHeader* h = ws.newest;
  do {
    // Character by character: names are a few letters, and most stored
    // names differ from the word in the first.
    const auto& stored = h->name.c;
    int k = 0;
    while (k < length && text[k] == stored[k]) ++k;
    if (k == length && (length == kNameLength || stored[length] == ' ')) return h;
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

bool MakeRoom(Workspace& ws, int n) {
  if (ws.FreeArea() < n && !ws.Empty()) CompactPool(ws);
  return ws.FreeArea() >= n;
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
  MatrixHeader* h = ws.spare;
  if (h != nullptr) {
    ws.spare = h->older;
    --ws.spareCount;
    // As new: a copy of a blank header costs less than building one.
    static const MatrixHeader kBlank{};
    *h = kBlank;
  } else {
    h = new MatrixHeader;
  }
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
  ++ws.linked;
  return h;
}

MatrixHeader* AllocateMatrix(Workspace& ws, int rows, int cols, int extra,
                             const MatrixName& name, Shortage& shortage) {
  shortage = Shortage::None;
  const std::int64_t count = std::int64_t{rows} * cols;
  const std::int64_t size = count + extra;
  if (rows < 0 || cols < 0 || size > kLargestRequest) {
    shortage = Shortage::TooLarge;
    return nullptr;
  }
  if (!MakeRoom(ws, static_cast<int>(size))) {
    shortage = Shortage::NoRoom;
    return nullptr;
  }
  // A negative extra lets the result reach into the caller's argument
  // copies, but never past the end of the pool.
  if (ws.firstFree + count - 1 > kPoolSize) {
    shortage = Shortage::TooLarge;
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
  if (ws.spareCount < Workspace::kSpareHeaders) {
    header->newer = nullptr;
    header->older = ws.spare;
    ws.spare = header;
    ++ws.spareCount;
  } else {
    delete header;
  }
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

}  // namespace quelmar
