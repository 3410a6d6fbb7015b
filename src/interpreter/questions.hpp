// The questions whose default answer is yes: replacing a stored matrix,
// replacing the workspace, and quitting.
#pragma once

#include <string_view>

namespace quelmar {

struct Session;

// Writes the question and reads the answer line; true when the answer
// begins with N. Any other answer, an empty one included, is yes. The
// answer may also have turned the command into Cancel or Quit.
bool AnsweredNo(Session& s, std::string_view question);

// Asks whether the stored matrix named in columns a..b may be replaced
// (while warnings are on). True: replace it. False: the command is
// canceled, or has become Cancel or Quit by the answer.
bool ConfirmMatrixOverwrite(Session& s, int a, int b);

// The same for replacing the whole workspace; a declined answer cancels
// the command.
bool ConfirmWorkspaceOverwrite(Session& s);

}  // namespace quelmar
