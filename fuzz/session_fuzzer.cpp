// The whole program: the fuzzed bytes are what is typed in one run, in a
// folder that holds a matrix file, a workspace file, the group storage and
// the help files, so that every command, file commands included, can be
// reached. The run ends at the end of the input; the checking build
// checks the workspace after every command.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"

using namespace quelmar::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  MakeSandbox(StandardFixture(QUELMAR_SOURCE_HELP_DIR));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetSandbox();
  Run run(std::string_view(reinterpret_cast<const char*>(data), size));
  run.Play();
  LeaveSandbox();
  return 0;
}
