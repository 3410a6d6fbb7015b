// The echo of a command in full English, and the kind labels it shares
// with the prompts.
#pragma once

#include "base/types.hpp"

namespace quelmar {

struct Session;

// Writes the command in full English from its template and its records.
void EchoCommand(Session& s);

// Writes the label of an item (Matrix2, IntegerList, "FileName", ...) and
// sets the input column to its length.
void WriteKindLabel(Session& s, ArgumentKind kind, char separator,
                    int position);

// An apostrophe, the name without its trailing blanks, an apostrophe.
void WriteFileName(Session& s, const FileName& name);

}  // namespace quelmar
