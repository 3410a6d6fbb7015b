// EXEC11: Augment, Columns, Rows, Copy and Rename.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC11(Session& s) { (void)s; }

}  // namespace quelmar
