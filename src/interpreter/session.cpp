/*
 * Ties a session to the caller's streams and the real file system.
 */
#include "interpreter/session.hpp"

#include "storage/file_layer.hpp"

namespace quelmar {

Session::Session(std::istream& in, std::ostream& out)
    : console{in, out}, fileSystem(MakeRealFileSystem()) {}

// Defined here because the header only declares the types its unique_ptr members delete.
Session::~Session() = default;

}  // namespace quelmar
