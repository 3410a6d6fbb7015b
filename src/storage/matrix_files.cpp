// EXEC05: Save and Retrieve of matrix files.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC05(Session& s) { (void)s; }

}  // namespace quelmar
