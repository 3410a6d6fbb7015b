// What the fuzz targets share: a folder of their own with a few small valid
// files in it, a file system confined to that folder, and whole runs of the
// program from a string of typed input.
//
// The folder is made once per process (under TMPDIR); it is the current
// folder while an input runs, and before every input it is put back as it
// was, so that no input sees what an earlier one wrote. Between inputs the
// fuzzer has its own current folder back. The files in it: A.MAT (a 2 x 3
// matrix file), W.WOR (a workspace of three matrices, one of them
// eigenvectors), GROUP.DAT (three records) and the seven help files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/session.hpp"
#include "storage/file_layer.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::fuzz {

// The files every input starts with: name -> content.
using Fixture = std::map<std::string, std::string>;

// A.MAT, W.WOR, GROUP.DAT and the help files read from helpFolder.
Fixture StandardFixture(const std::string& helpFolder);

// The fuzzer's arguments that name files (corpus folders, -artifact_prefix=,
// -exact_artifact_path=, -dict=) made absolute, so that a crash report
// written while the sandbox is the current folder lands where it was asked.
void MakePathsAbsolute(int* argc, char*** argv);

// Makes the process's own folder and writes the fixture into it; it is
// removed when the process exits normally. Aborts when that fails.
void MakeSandbox(const Fixture& fixture);

// Makes the folder the current folder and puts it back to the fixture:
// removes what an input added and rewrites what it replaced. Optionally
// with some files changed or added.
void ResetSandbox(const Fixture& changed = {});

// The fuzzer's current folder again.
void LeaveSandbox();

// The real file system, but only for names without a "/": a name that
// would lead out of the folder is not a valid name here, so no input can
// read or write anything outside it, and the runs depend on nothing else
// on the machine.
class ConfinedFileSystem : public FileSystem {
 public:
  ConfinedFileSystem();
  FileStatus Check(const std::string& name) override;
  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override;
  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override;
  bool SameTarget(const std::string& a, const std::string& b) override;

 private:
  std::unique_ptr<FileSystem> inner_;
};

// Output that goes nowhere, so long runs cost no memory.
class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// One run of the program: the typed input, the output, the session. The
// session's checking build aborts at the first command that breaks the
// workspace.
struct Run {
  explicit Run(std::string_view typed, bool keepOutput = false);
  // The whole session to the end of the input (or Quit).
  void Play();

  std::istringstream in;
  DiscardingBuffer discard;
  std::ostringstream kept;
  std::ostream discarded{&discard};
  quelmar::Session s;
};

// A run driven one command at a time, for targets that look at the
// workspace between commands: each call types the lines given (a command
// and any answers it asks for) and checks the workspace afterwards.
class Driver {
 public:
  explicit Driver(bool keepOutput = false);
  void Command(const std::string& lines);
  // What was written since the last call (with keepOutput only).
  std::string TakeOutput();
  // The end of the run (the group storage's end-of-run step).
  void End();
  quelmar::Session& session() { return run_.s; }

 private:
  Run run_;
  bool ended_ = false;
};

// Aborts with the message (the fuzzer then keeps the input).
[[noreturn]] void Fail(const std::string& message);

}  // namespace quelmar::fuzz
