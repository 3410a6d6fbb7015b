// The stored matrices as the page's workspace panel lists them: JSON, so
// that the page reads it without a parser of its own.
#pragma once

#include <string>

#include "base/workspace_types.hpp"

namespace quelmar {

// Newest first, as LIST shows them, with the dimensions as stored:
//   [{"name":"AEIG","rows":3,"cols":5,"kind":"eigenvectors","of":"A"},
//    {"name":"A","rows":3,"cols":3,"kind":"matrix"}]
// kind is "matrix", "eigenvectors" or "reduced"; the last two name the
// matrix they came from in "of".
std::string WorkspaceListingJson(const Workspace& ws);

}  // namespace quelmar
