// What must hold of the workspace between two commands, whatever was typed
// or read: a check for the test build, the fuzz targets and the soak test.
//
// - FirstFree lies in 1..4097, and is 1 when no matrix is stored;
// - the headers form one circle through Newest: every header's newer and
//   older links are each other's inverse;
// - every header has rows >= 0, cols >= 0 and count = rows x cols; its
//   entries start..start+count-1 lie in 1..FirstFree-1 (a matrix without
//   entries has its start in 1..FirstFree); no two overlap;
// - names are 1 to 10 upper-case letters and digits, beginning with a
//   letter, blank-padded, and no two are equal; so are the source names
//   of Eigenvectors and Reduced matrices;
// - the kind is Plain, Eigenvectors or Reduced, and an Eigenvectors matrix
//   has cols = rows + 2.
#pragma once

#include <string>
#include <vector>

#include "workspace/workspace.hpp"

namespace quelmar {

// One line per violation found; empty when the workspace is sound. Reads
// the headers only through the circle from Newest, and stops walking it
// when the links are broken, so a corrupted circle is reported, not
// followed for ever.
std::vector<std::string> FindWorkspaceViolations(const Workspace& ws);

// For the checking builds: when anything is violated, writes every
// violation and the code of the command just run to the standard error
// stream and aborts, so that the run that broke the workspace fails where
// it did.
void AbortOnWorkspaceViolation(const Workspace& ws, int commandCode);

}  // namespace quelmar
