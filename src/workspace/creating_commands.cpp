// EXEC12: Create, Zero, Identity, Enter, Change and Insert.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC12(Session& s) { (void)s; }

}  // namespace quelmar
