/*
 * Builds a session that owns its file system but only borrows both streams, which must outlive it.
 */
#include "base/session.hpp"

namespace quelmar {

Session::Session(std::istream& in, std::ostream& out,
                 std::unique_ptr<FileSystem> files)
    : console{in, out}, fileSystem(std::move(files)) {}

}  // namespace quelmar
