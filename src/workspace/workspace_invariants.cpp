/*
 * Checks a workspace against its structural rules and returns the breaches as text, changing
 * nothing in it. The pool bounds are tested first, then the circle of headers is walked from
 * Newest; each header reached is checked by itself, and the whole list is then searched for
 * overlapping entries and repeated names. Every check appends to one shared list of violations and
 * lets the next one run, so a single pass can report several faults. The aborting entry point
 * prints that list and ends the process only when it is not empty.
 */
#include "workspace/workspace_invariants.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>

#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

// The name as it can be printed, whatever it holds.
std::string Shown(const MatrixName& name) {
  std::string text;
  for (const char ch : name.c) {
    // Where char is signed, a byte such as 0xe9 would be negative and u >> 4 would index outside
    // kHex; unsigned, it gives digits 14 and 9, shown as \xe9.
    const auto u = static_cast<unsigned char>(ch);
    if (u >= 0x20 && u < 0x7f) {
      text += ch;
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 15];
    }
  }
  return "\"" + text + "\"";
}

class Checker {
 public:
  explicit Checker(const Workspace& ws) : ws_(ws) {}

  std::vector<std::string> Run() {
    if (ws_.firstFree < 1 || ws_.firstFree > kPoolSize + 1) {
      Report("FirstFree ", ws_.firstFree, " outside 1..", kPoolSize + 1);
    }
    if (ws_.lastFree < 0 || ws_.lastFree > kPoolSize) {
      Report("LastFree ", ws_.lastFree, " outside 0..", kPoolSize);
    }
    // WalkCircle dereferences Newest at once, so an empty workspace must return here.
    if (ws_.newest == nullptr) {
      if (ws_.firstFree != 1) Report("empty workspace with FirstFree ", ws_.firstFree);
      return std::move(violations_);
    }
    const std::vector<const MatrixHeader*> headers = WalkCircle();
    for (const MatrixHeader* h : headers) CheckHeader(*h);
    CheckDisjoint(headers);
    CheckUniqueNames(headers);
    // A member is not moved implicitly on return. The move empties the list, so a Checker serves
    // for one Run.
    return std::move(violations_);
  }

 private:
  template <typename... Parts>
  void Report(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    violations_.push_back(line.str());
  }

  // Newest, then along the older links until Newest comes round again.
  // Each step must be undone by the newer link of the header reached; as
  // long as it is, no header but Newest can be reached twice, so the walk
  // ends. A broken link stops it and is reported.
  std::vector<const MatrixHeader*> WalkCircle() {
    std::vector<const MatrixHeader*> headers;
    const MatrixHeader* h = ws_.newest;
    while (true) {
      // Listed before its links are tested, so a header with a broken link still has its contents
      // checked.
      headers.push_back(h);
      const MatrixHeader* older = h->older;
      if (older == nullptr || h->newer == nullptr) {
        Report("header ", Shown(h->name), " has a null link");
        break;
      }
      // Tested before the comparison with Newest, so the link that closes the circle is verified
      // too. A lone header passes by pointing to itself both ways.
      if (older->newer != h) {
        Report("header ", Shown(h->name), ": its older header ", Shown(older->name),
               " does not lead back to it");
        break;
      }
      if (older == ws_.newest) break;
      h = older;
    }
    return headers;
  }

  void CheckHeader(const MatrixHeader& h) {
    const std::string name = Shown(h.name);
    if (!IsWellFormedName(h.name)) Report("malformed name ", name);
    if (h.rows < 0 || h.cols < 0) {
      Report(name, " has ", h.rows, " rows and ", h.cols, " columns");
    }
    // Widened before multiplying: 70000 x 70000 is 4900000000, too large for a 32-bit int.
    const std::int64_t count = std::int64_t{h.rows} * h.cols;
    if (h.count != count) {
      Report(name, " has count ", h.count, " for ", h.rows, " x ", h.cols);
    }
    if (h.count > 0) {
      // The last entry's position, inclusive: start 5 with count 6 ends at 10, so FirstFree must
      // be at least 11.
      const std::int64_t end = std::int64_t{h.start} + h.count - 1;
      if (h.start < 1 || end > ws_.firstFree - 1) {
        Report(name, " occupies ", h.start, "..", end, ", outside 1..", ws_.firstFree - 1);
      }
    } else if (h.start < 1 || h.start > ws_.firstFree) {
      Report(name, " without entries starts at ", h.start, ", outside 1..", ws_.firstFree);
    }
    const bool hasSource = h.kind == MatrixKind::Eigenvectors || h.kind == MatrixKind::Reduced;
    if (hasSource && !IsWellFormedName(h.sourceName)) {
      Report(name, " has the malformed source name ", Shown(h.sourceName));
    }
    switch (h.kind) {
      case MatrixKind::Plain:
      case MatrixKind::Reduced:
        break;
      case MatrixKind::Eigenvectors:
        if (h.cols != h.rows + 2) {
          Report("eigenvector matrix ", name, " is ", h.rows, " x ", h.cols);
        }
        break;
      default:
        Report(name, " has kind ", static_cast<int>(h.kind));
        break;
    }
  }

  // Taken by value because it is filtered and sorted here; the caller's list stays newest first.
  void CheckDisjoint(std::vector<const MatrixHeader*> headers) {
    // A matrix without entries may start inside another's range, which would otherwise count as an
    // overlap.
    std::erase_if(headers, [](const MatrixHeader* h) { return h->count <= 0; });
    std::sort(headers.begin(), headers.end(),
              [](const MatrixHeader* a, const MatrixHeader* b) { return a->start < b->start; });
    // With starts in order, any overlap shows in some neighbouring pair, though not every
    // overlapping pair gets its own line.
    for (std::size_t k = 1; k < headers.size(); ++k) {
      const MatrixHeader& a = *headers[k - 1];
      const MatrixHeader& b = *headers[k];
      // The sum is one past the last entry of a, so 1..4 followed by 5..8 gives 5 > 5 and passes.
      if (a.start + a.count > b.start) {
        Report(Shown(a.name), " (", a.start, "..", a.start + a.count - 1, ") overlaps ",
               Shown(b.name), " (", b.start, "..", b.start + b.count - 1, ")");
      }
    }
  }

  void CheckUniqueNames(const std::vector<const MatrixHeader*>& headers) {
    std::set<std::string> names;
    for (const MatrixHeader* h : headers) {
      const std::string name(h->name.c.begin(), h->name.c.end());
      // Compares the raw characters, blanks included; three equal names give two lines.
      if (!names.insert(name).second) Report("two matrices are named ", Shown(h->name));
    }
  }

  const Workspace& ws_;
  std::vector<std::string> violations_;
};

}  // namespace

std::vector<std::string> FindWorkspaceViolations(const Workspace& ws) { return Checker(ws).Run(); }

void AbortOnWorkspaceViolation(const Workspace& ws, int commandCode) {
  const std::vector<std::string> violations = FindWorkspaceViolations(ws);
  if (violations.empty()) return;
  std::cerr << "workspace invariant violated after command code " << commandCode << ":\n";
  for (const std::string& line : violations) std::cerr << "  " << line << '\n';
  // abort does not flush C++ streams, so the report must be out before it.
  std::cerr.flush();
  std::abort();
}

}  // namespace quelmar
