// EXEC01: the computing commands Reduce, Invert, Solve, Nullspace and Orthonormalize.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC01(Session& s) { (void)s; }

}  // namespace quelmar
