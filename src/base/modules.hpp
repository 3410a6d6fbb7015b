// The entries of the command modules. Each takes the session, reads the
// command code and the argument records, and dispatches again on the code.
#pragma once

namespace quelmar {

struct Session;

void EXEC00(Session& s);  // eigenvalue commands: Diagonalize, Dominant
void EXEC01(Session& s);  // computing: Reduce, Invert, Solve, Nullspace, Orthonormalize
void EXEC04(Session& s);  // group storage: Append, Get
void EXEC05(Session& s);  // matrix files: Save, Retrieve
void EXEC06(Session& s);  // workspace files: Store, Restore
void EXEC07(Session& s);  // controlling commands
void EXEC08(Session& s);  // informing: Display, Describe, List, Workspace
void EXEC09(Session& s);  // help
void EXEC10(Session& s);  // algebraic commands
void EXEC11(Session& s);  // altering: Augment, Columns, Rows, Copy, Rename
void EXEC12(Session& s);  // creating and entering

}  // namespace quelmar
