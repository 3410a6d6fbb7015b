// EXEC04: Append and Get with the group storage file.
#include "storage/group_storage.hpp"

#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

const FileName kGroupFile("GROUP.DAT");
const FileName kTempFile("TEMP.DAT");

}  // namespace

bool GroupStorageReadable(Session& s) {
  const FileStatus group = FileCheck(s, kGroupFile);
  return group.readable || !group.exists;
}

bool GroupStorageAppendable(Session& s) {
  if (!GroupStorageReadable(s)) return false;
  if (s.appendStarted && s.tempFile != nullptr) return true;
  return FileCheck(s, kTempFile).writable;
}

void EXEC04(Session& s) { (void)s; }

void EndOfRunGroupStorage(Session& s) { (void)s; }

}  // namespace quelmar
