// PROC: the workspace store.
#include "workspace/workspace.hpp"

#include "interpreter/session.hpp"

namespace quelmar {

Workspace::~Workspace() { ClearWorkspace(*this); }

void ClearWorkspace(Workspace& ws) {
  if (ws.newest != nullptr) {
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

}  // namespace quelmar
