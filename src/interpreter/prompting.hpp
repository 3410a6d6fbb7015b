// Prompting for missing arguments, default result names, the overwrite
// questions and the echo of a command in full English.
#pragma once

#include "interpreter/base/types.hpp"

namespace quelmar {

struct Session;

// Asks for the remaining arguments one at a time, from where the parse of
// the command line stopped.
void PromptForArguments(Session& s);

// Writes the label of an item (Matrix2, IntegerList, "FileName", ...) and
// sets the input column to its length.
void WriteKindLabel(Session& s, ArgumentKind kind, char separator,
                    int position);

// Writes a default result name into the line at the end marker and puts
// the name's token, then a new end marker, in place of the old one. Gives
// up, changing nothing and returning false, when the command has no
// default or the name would not fit on the line.
bool MakeDefaultName(Session& s, int k, int last);

// Asks whether the stored matrix named in columns a..b may be replaced
// (while warnings are on). True: replace it. False: the command is
// canceled, or has become Cancel or Quit by the answer.
bool ConfirmMatrixOverwrite(Session& s, int a, int b);

// The same for replacing the whole workspace; a declined answer cancels
// the command.
bool ConfirmWorkspaceOverwrite(Session& s);

// Writes the command in full English from its template and its records.
void EchoCommand(Session& s);

// An apostrophe, the name without its trailing blanks, an apostrophe.
void WriteFileName(Session& s, const FileName& name);

}  // namespace quelmar
