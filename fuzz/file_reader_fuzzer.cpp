// The file readers: the fuzzed bytes, after a first byte that chooses the
// reader, are the content of a matrix file (Retrieve), a workspace file
// (Restore), the group storage file (Get and the first Append) or a help
// file (Help). Whatever a reader accepts, the matching writer must write
// back so that the reader reads the same again: a retrieved matrix saved
// and retrieved, a restored workspace stored and restored, the group
// storage copied by Append and read by Get.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "workspace/workspace.hpp"

using namespace quelmar;
using namespace quelmar::fuzz;

namespace {

// A file item keeps 7 significant digits, so a value written and read
// again may move by a few units in its last place.
bool SameAfterWriting(Real a, Real b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  const double difference = std::fabs(static_cast<double>(a) - b);
  return difference <= 1e-6 * std::fabs(static_cast<double>(a)) || difference <= 1.5e-45;
}

// A stored matrix by name: its shape and entries in position order.
struct Matrix {
  Int16 start = 0;
  Int16 rows = 0;
  Int16 cols = 0;
  MatrixKind kind = MatrixKind::Plain;
  MatrixName sourceName;
  std::vector<Real> entries;
};

Matrix Take(const Workspace& ws, const MatrixHeader& h) {
  Matrix m{h.start, h.rows, h.cols, h.kind, h.sourceName, {}};
  for (int k = 0; k < h.count; ++k) m.entries.push_back(ws.pool[h.start + k]);
  return m;
}

const MatrixHeader* Find(Session& s, const std::string& name) {
  return FindMatrix(s.workspace, MatrixName(name));
}

std::map<std::string, Matrix> TakeAll(const Workspace& ws) {
  std::map<std::string, Matrix> all;
  if (const MatrixHeader* h = ws.newest) {
    do {
      all[h->name.Trimmed()] = Take(ws, *h);
      h = h->older;
    } while (h != ws.newest);
  }
  return all;
}

void ExpectSameEntries(const Matrix& before, const Matrix& after, const std::string& what) {
  if (before.rows != after.rows || before.cols != after.cols) Fail(what + ": the shape changed");
  for (std::size_t k = 0; k < before.entries.size(); ++k) {
    if (!SameAfterWriting(before.entries[k], after.entries[k])) {
      Fail(what + ": entry " + std::to_string(k + 1) + " changed");
    }
  }
}

std::string Number(int n) { return std::to_string(n); }

void MatrixFile(const std::string& content) {
  ResetSandbox({{"F.MAT", content}});
  Driver d;
  Session& s = d.session();
  d.Command("NOWARN\n");
  d.Command("RETRIEVE 'F' X\n");
  const MatrixHeader* x = Find(s, "X");
  if (x == nullptr) return d.End();
  for (const int places : {2, 5, 0}) {
    d.Command("DECIMAL " + Number(places) + "\n");
    d.Command("DISPLAY X\n");
  }
  x = Find(s, "X");
  // Save copies its argument: only a matrix that fits twice can be saved.
  if (x->count <= kPoolSize / 2) {
    const Matrix before = Take(s.workspace, *x);
    d.Command("SAVE X 'G'\n");
    d.Command("RETRIEVE 'G' Y\n");
    const MatrixHeader* y = Find(s, "Y");
    if (y == nullptr) Fail("a saved matrix could not be retrieved");
    ExpectSameEntries(before, Take(s.workspace, *y), "Save and Retrieve");
    d.Command("DELETE Y\n");
    d.Command("APPEND X\n");
  }
  d.End();
}

void WorkspaceFile(const std::string& content) {
  ResetSandbox({{"F.WOR", content}});
  Driver d;
  Session& s = d.session();
  d.Command("NOWARN\n");
  d.Command("RESTORE 'F'\n");
  if (s.workspace.Empty()) return d.End();
  const std::map<std::string, Matrix> restored = TakeAll(s.workspace);
  const Int16 firstFree = s.workspace.firstFree;
  d.Command("LIST\n");
  d.Command("WORKSPACE\n");
  d.Command("DESCRIBE ALL\n");
  int shown = 0;
  for (const auto& [name, m] : restored) {
    if (++shown > 8) break;
    d.Command("DISPLAY " + name + "\n");
  }
  // Stored and restored, the workspace is the same, position for position.
  d.Command("STORE 'G'\n");
  d.Command("DELETE ALL\n");
  if (!s.workspace.Empty()) Fail("Delete of all matrices left some");
  d.Command("RESTORE 'G'\n");
  const std::map<std::string, Matrix> again = TakeAll(s.workspace);
  if (s.workspace.firstFree != firstFree) Fail("Store and Restore changed FirstFree");
  if (again.size() != restored.size()) Fail("Store and Restore lost matrices");
  for (const auto& [name, m] : restored) {
    const auto found = again.find(name);
    if (found == again.end()) Fail("Store and Restore lost " + name);
    const Matrix& n = found->second;
    if (n.start != m.start || n.kind != m.kind ||
        (m.kind != MatrixKind::Plain && !(n.sourceName == m.sourceName))) {
      Fail("Store and Restore changed the header of " + name);
    }
    ExpectSameEntries(m, n, "Store and Restore of " + name);
  }
  // A request that fits only after compaction moves every matrix down,
  // in whatever order the file gave their starts, and keeps its values.
  const int room = WorkspaceRoom(s.workspace);
  const int freeArea = s.workspace.lastFree - s.workspace.firstFree + 1;
  if (room > freeArea && again.count("ZZZZZZZZZZ") == 0) {
    d.Command("ZERO 1 " + Number(freeArea + 1) + " ZZZZZZZZZZ\n");
    if (Find(s, "ZZZZZZZZZZ") == nullptr) Fail("no room after compaction");
    // Against the workspace as it stands, not as first read: the store
    // kept 7 digits of each entry.
    for (const auto& [name, m] : again) {
      const MatrixHeader* h = Find(s, name);
      if (h == nullptr) Fail("compaction lost " + name);
      const Matrix moved = Take(s.workspace, *h);
      for (std::size_t k = 0; k < m.entries.size(); ++k) {
        const Real a = m.entries[k];
        const Real b = moved.entries[k];
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) Fail("compaction changed " + name);
      }
    }
  }
  d.End();
}

constexpr const char* kNoSuchRecord = "There is no such matrix in group storage.";

// The records Get finds, 1..3, each as a matrix; one that Get did not make
// is empty. records: how many there are, when Get said there are no more.
std::vector<Matrix> GetFirstRecords(Driver& d, int& records) {
  std::vector<Matrix> found;
  records = -1;
  for (int k = 1; k <= 3; ++k) {
    d.TakeOutput();
    d.Command("GET " + Number(k) + "\n");
    if (records < 0 && d.TakeOutput().find(kNoSuchRecord) != std::string::npos) records = k - 1;
    const std::string name = "M" + Number(k);
    const MatrixHeader* h = Find(d.session(), name);
    found.push_back(h != nullptr ? Take(d.session().workspace, *h) : Matrix{});
    if (h != nullptr) d.Command("DELETE " + name + "\n");
  }
  return found;
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void GroupFile(const std::string& content) {
  ResetSandbox({{"GROUP.DAT", content}});
  std::vector<Matrix> first;
  int records = -1;
  bool appended = false;
  {
    Driver d(true);
    d.Command("NOWARN\n");
    first = GetFirstRecords(d, records);
    d.Command("IDENTITY 2 I\n");
    d.Command("APPEND I\n");
    appended = d.session().appendStarted;
    d.End();
  }
  if (!appended) return;
  // The first Append copied the whole file: it was sound, and its copy
  // with the new record behind it reads the same.
  const std::string copy = ReadFile("TEMP.DAT");
  ResetSandbox({{"GROUP.DAT", copy}});
  Driver d(true);
  d.Command("NOWARN\n");
  int recordsNow = -1;
  const std::vector<Matrix> second = GetFirstRecords(d, recordsNow);
  const int copied = records >= 0 ? records : 3;
  for (int k = 0; k < copied; ++k) {
    ExpectSameEntries(first[k], second[k], "record " + Number(k + 1));
  }
  if (records >= 0 && records < 3) {
    // One more record than before, and it is the appended identity.
    if (recordsNow != (records + 1 < 3 ? records + 1 : -1)) Fail("Append lost or added a record");
    const Matrix& identity = second[static_cast<std::size_t>(records)];
    if (identity.rows != 2 || identity.cols != 2 || identity.entries[0] != 1 ||
        identity.entries[1] != 0 || identity.entries[2] != 0 || identity.entries[3] != 1) {
      Fail("the appended record does not follow the copied ones");
    }
  }
  d.End();
}

void HelpFile(const std::string& content) {
  ResetSandbox({{"HELPCOM.HLP", content}});
  Driver d;
  for (const char* key : {"COM", "DIA", "DOM", "INV", "NUL", "ORT", "RED", "SOL"}) {
    d.Command(std::string("HELP ") + key + "\n");
  }
  d.Command("HELP\nComputing\n");
  d.End();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  MakeSandbox(StandardFixture(QUELMAR_SOURCE_HELP_DIR));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: MatrixFile(content); break;
    case 1: WorkspaceFile(content); break;
    case 2: GroupFile(content); break;
    default: HelpFile(content); break;
  }
  LeaveSandbox();
  return 0;
}
