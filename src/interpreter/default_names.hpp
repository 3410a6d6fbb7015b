// Default names of the results of Get, Identity and the computing
// commands, made up when the new name is left out.
#pragma once

namespace quelmar {

struct Session;

// Writes a default result name into the line at the end marker and puts
// the name's token, then a new end marker, in place of the old one. Gives
// up, changing nothing and returning false, when the command has no
// default or the name would not fit on the line.
bool MakeDefaultName(Session& s, int last);

}  // namespace quelmar
