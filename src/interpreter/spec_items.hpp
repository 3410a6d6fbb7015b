// Walking a command's argument spec: its items are a kind letter and a
// separator, followed by the two-digit numbers of their checks, and the
// spec ends with ".".
#pragma once

#include "base/types.hpp"

namespace quelmar {

// Reads the kind letter at position and the separator after it; position
// is left on the separator.
void DecodeSpecItem(int code, ArgumentKind& kind, char& separator,
                    int& position);

// From position, skips to the next kind letter or the final ".".
void NextSpecItem(int code, int& position, int& mark);

}  // namespace quelmar
