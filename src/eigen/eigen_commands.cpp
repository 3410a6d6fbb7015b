// EXEC00: the eigenvalue commands Diagonalize and Dominant.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC00(Session& s) { (void)s; }

}  // namespace quelmar
