// EXEC04: Append and Get with the group storage file.
#include "storage/group_storage.hpp"

#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC04(Session& s) { (void)s; }

void EndOfRunGroupStorage(Session& s) { (void)s; }

}  // namespace quelmar
