/*
 * Gives the fuzzers a private folder to run in and ways to drive a session there. MakeSandbox
 * creates the folder once and stores the fixture, a map from bare file names to contents. For each
 * input ResetSandbox enters the folder and puts its files in order, the session opens them by bare
 * name through ConfinedFileSystem, and LeaveSandbox returns to the starting folder. Run plays a
 * whole session over one text, while Driver feeds one command at a time and checks the workspace
 * after each. A failed check aborts the process, which libFuzzer reports as a crash.
 */
#include "fuzz_support.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "interpreter/command_reading.hpp"
#include "interpreter/main_loop.hpp"
#include "storage/group_storage.hpp"
#include "workspace/workspace_invariants.hpp"
#include "workspace/number_format.hpp"

namespace quelmar::fuzz {
namespace {

// Right-justified in 14 columns: 15 becomes twelve blanks and "15". An int has at most 11
// characters, so the unsigned subtraction cannot wrap.
std::string IntegerItem(int value) {
  std::string digits = std::to_string(value);
  return std::string(14 - digits.size(), ' ') + digits;
}

std::string RealItem(Real value) { return FormatSevenDigitScientific(value); }

// A record of a matrix file: the counts, then the rows.
std::string MatrixText(int rows, int cols, const std::vector<Real>& byRows) {
  std::string text = IntegerItem(rows) + " " + IntegerItem(cols) + "\n";
  for (int i = 0; i < rows; ++i) {
    // byRows must hold rows * cols values, row after row. In the 2 x 3 A.MAT the second row starts
    // at index 1 * 3 + 0 = 3, the value -4.
    for (int j = 0; j < cols; ++j) text += RealItem(byRows[i * cols + j]) + " ";
    text += "\n";
  }
  return text;
}

// The name is padded to ten columns and must not be longer, or the unsigned count of blanks would
// wrap.
std::string NameLine(const char* name) {
  std::string text(name);
  return text + std::string(10 - text.size(), ' ') + "\n";
}

// P (2 x 2), its eigenvectors E (2 x 4: eigenvalues 3 and 1) and its
// reduced form R, with a hole of two entries between E and R.
std::string WorkspaceText() {
  // Positions count from 1: P takes 1 to 4, E 5 to 12, the hole 13 and 14, R 15 to 18. The starts
  // written in the headers below must agree with this layout.
  const std::vector<Real> pool = {2, 1, 1, 2,                          // P
                                  0.7071068f, 0.7071068f, -0.7071068f,  // E
                                  0.7071068f, 3, 1, 0, 0,
                                  9, 9,         // hole
                                  2, 0, 1, 1.5f};  // R
  // The position just behind the last entry comes first, here 18 + 1 = 19.
  std::string text = IntegerItem(static_cast<int>(pool.size()) + 1) + "\n";
  for (const Real v : pool) text += RealItem(v) + "\n";
  // The number of headers that follow. Each gives name, start, rows, columns and kind; R and E are
  // derived from P and so end with its name, which P's own header lacks.
  text += IntegerItem(3) + "\n";
  // Newest first: R, E, P.
  text += NameLine("R") + IntegerItem(15) + "\n" + IntegerItem(2) + "\n" + IntegerItem(2) +
          "\n" + IntegerItem(3) + "\n" + NameLine("P");
  text += NameLine("E") + IntegerItem(5) + "\n" + IntegerItem(2) + "\n" + IntegerItem(4) +
          "\n" + IntegerItem(2) + "\n" + NameLine("P");
  text += NameLine("P") + IntegerItem(1) + "\n" + IntegerItem(2) + "\n" + IntegerItem(2) +
          "\n" + IntegerItem(1) + "\n";
  return text;
}

// Three records, then a pair of zero counts that closes the file.
std::string GroupText() {
  return MatrixText(1, 1, {7}) + MatrixText(2, 2, {1, 2, 3, 4}) +
         MatrixText(3, 1, {-1, 0.5f, 1e-3f}) + IntegerItem(0) + " " + IntegerItem(0) + "\n";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What tells a file that was left alone from one that was touched, without reading its content:
// replacing it gives another inode, rewriting it in place another size or time.
struct Identity {
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

bool Same(const Identity& a, const struct stat& b) {
  return a.inode == b.st_ino && a.size == b.st_size && a.modified.tv_sec == b.st_mtim.tv_sec &&
         a.modified.tv_nsec == b.st_mtim.tv_nsec;
}

// The one sandbox of the process.
struct Sandbox {
  std::string folder;
  std::string home;  // the fuzzer's current folder
  Fixture fixture;
  std::map<std::string, Identity> written;  // as the fixture was last written
};

Sandbox& TheSandbox() {
  static Sandbox sandbox;
  return sandbox;
}

void WriteFile(const std::string& name, const std::string& content) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  // The close is checked too, because buffered bytes may reach the disk only then.
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    Fail("cannot write " + name + " in the sandbox");
  }
}

// Runs at exit. It steps out of the folder before deleting it, and does nothing if no folder was
// made.
void RemoveFolder() {
  Sandbox& box = TheSandbox();
  if (box.folder.empty()) return;
  if (chdir("/") != 0) return;
  if (DIR* dir = opendir(box.folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((box.folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(box.folder.c_str());
}

}  // namespace

// abort skips the exit handlers, so after a failure the sandbox folder stays on disk.
void Fail(const std::string& message) {
  std::cerr << "fuzz check failed: " << message << std::endl;
  std::abort();
}

Fixture StandardFixture(const std::string& helpFolder) {
  Fixture fixture;
  fixture["A.MAT"] = MatrixText(2, 3, {1, 2, 3, -4, 0.25f, 6e10f});
  fixture["W.WOR"] = WorkspaceText();
  fixture["GROUP.DAT"] = GroupText();
  for (const char* name : {"HELPCOM.HLP", "HELPOPE.HLP", "HELPALT.HLP", "HELPMOV.HLP",
                           "HELPINF.HLP", "HELPCON.HLP", "HELPOVE.HLP"}) {
    fixture[name] = ReadWhole(helpFolder + "/" + name);
  }
  return fixture;
}

// Relative paths would go astray once the sandbox is the current folder, for instance when a
// failing input is saved. The new argv points into static storage because it is used after this
// returns. The argument count stays the same.
void MakePathsAbsolute(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) Fail("cannot find the current folder");
  const std::string folder = here;
  std::free(here);
  auto absolute = [&folder](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : folder + "/" + path;
  };
  // The program's own name must stay as it is: libFuzzer starts itself
  // again by it (to merge), from its own current folder.
  texts.clear();
  for (int k = 0; k < *argc; ++k) {
    std::string arg = (*argv)[k];
    if (k == 0) {
      texts.push_back(arg);
      continue;
    }
    if (arg.empty() || arg[0] != '-') {
      arg = absolute(arg);
    } else {
      // From /w, "-dict=words" becomes "-dict=/w/words". An empty value stays empty, and other
      // flags pass unchanged.
      for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
        if (arg.rfind(flag, 0) == 0) arg = flag + absolute(arg.substr(flag.size()));
      }
    }
    texts.push_back(arg);
  }
  // Pointers are taken only when texts is complete, since its growth could move the strings.
  // texts[0] just keeps the indexes in step with argv.
  pointers.clear();
  pointers.push_back((*argv)[0]);
  for (std::size_t k = 1; k < texts.size(); ++k) pointers.push_back(texts[k].data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

void MakeSandbox(const Fixture& fixture) {
  Sandbox& box = TheSandbox();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/quelmar-fuzz-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with a terminating
  // zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("cannot make a sandbox folder");
  box.folder = buffer.data();
  box.fixture = fixture;
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) Fail("cannot find the current folder");
  box.home = here;
  std::free(here);
  // Registered after TheSandbox() was first called, so the handler runs before that static object
  // is destroyed.
  std::atexit(RemoveFolder);
  ResetSandbox();
  LeaveSandbox();
}

void LeaveSandbox() {
  if (chdir(TheSandbox().home.c_str()) != 0) Fail("cannot go back to " + TheSandbox().home);
}

void ResetSandbox(const Fixture& changed) {
  Sandbox& box = TheSandbox();
  if (chdir(box.folder.c_str()) != 0) Fail("cannot enter " + box.folder);
  // Everything that is not the fixture as written goes; so does what is to
  // be changed.
  if (DIR* dir = opendir(".")) {
    // Names are gathered first, so that the folder does not change while it is being read.
    std::vector<std::string> doomed;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      const auto known = box.written.find(name);
      // lstat looks at the entry itself, so a symbolic link put in a file's place does not count
      // as intact.
      const bool intact = known != box.written.end() && lstat(name.c_str(), &info) == 0 &&
                          S_ISREG(info.st_mode) && Same(known->second, info) &&
                          changed.count(name) == 0;
      if (!intact) doomed.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : doomed) {
      if (unlink(name.c_str()) != 0) Fail("cannot clear " + name + " from the sandbox");
      // Forgetting the name makes the loop below write the file again.
      box.written.erase(name);
    }
  }
  auto put = [&box](const std::string& name, const std::string& content, bool remember) {
    WriteFile(name, content);
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) Fail("cannot see " + name);
    if (remember) box.written[name] = Identity{info.st_ino, info.st_size, info.st_mtim};
  };
  // If GROUP.DAT is in changed, the fixture's own text is skipped here. The next reset finds the
  // file unrecorded, deletes it and writes the standard text back, unless it is changed again.
  for (const auto& [name, content] : box.fixture) {
    if (box.written.count(name) == 0 && changed.count(name) == 0) put(name, content, true);
  }
  // Changed files are rewritten for every input: never remembered.
  for (const auto& [name, content] : changed) put(name, content, false);
}

ConfinedFileSystem::ConfinedFileSystem() : inner_(MakeRealFileSystem()) {}

// A name with a slash gets a default status without reaching the real file system. Bare names
// resolve against the current folder, so the sandbox must have been entered first.
FileStatus ConfinedFileSystem::Check(const std::string& name) {
  if (name.find('/') != std::string::npos) return FileStatus{};
  return inner_->Check(name);
}

std::unique_ptr<FileChannel> ConfinedFileSystem::OpenForReading(const std::string& name) {
  if (name.find('/') != std::string::npos) return nullptr;
  return inner_->OpenForReading(name);
}

std::unique_ptr<FileChannel> ConfinedFileSystem::OpenForWriting(const std::string& name) {
  if (name.find('/') != std::string::npos) return nullptr;
  return inner_->OpenForWriting(name);
}

// Names that lead out of the folder are no names here.
bool ConfinedFileSystem::SameTarget(const std::string& a, const std::string& b) {
  if (a.find('/') != std::string::npos || b.find('/') != std::string::npos) return false;
  return inner_->SameTarget(a, b);
}

Run::Run(std::string_view typed, bool keepOutput)
    : in(std::string(typed)),
      s(in, keepOutput ? static_cast<std::ostream&>(kept) : discarded,
        std::make_unique<ConfinedFileSystem>()) {}

void Run::Play() {
  // The session ends a run that an exception cut short in good order; here
  // that exception is a fault to be found, since no input the fuzzer gives
  // can make an allocation fail.
  std::ostringstream escaped;
  RunSession(s, escaped);
  if (!escaped.str().empty()) {
    std::fputs(escaped.str().c_str(), stderr);
    std::abort();
  }
}

Driver::Driver(bool keepOutput) : run_("", keepOutput) { InitialiseSession(run_.s); }

// Returns the output since the last call and empties the store; without keepOutput there is none
// to return.
std::string Driver::TakeOutput() {
  std::string text = run_.kept.str();
  run_.kept.str("");
  return text;
}

// The text may hold answers to prompts after the command line, as in "HELP\nComputing\n".
void Driver::Command(const std::string& lines) {
  quelmar::Session& s = run_.s;
  // The previous command may have read to the end of its text; without clearing that state, reads
  // from the new text would fail.
  run_.in.clear();
  run_.in.str(lines);
  s.console.inputEnded = false;
  s.console.endedAtCommandPrompt = false;
  GetCommand(s);
  // When the input ran out at the command prompt, no command was read, and executing would act on
  // a stale one.
  if (!s.console.endedAtCommandPrompt) ExecuteCommand(s);
  AbortOnWorkspaceViolation(s.workspace, s.command.code);
}

// Takes the place of the session's own ending for group storage; a second call does nothing.
void Driver::End() {
  if (ended_) return;
  ended_ = true;
  EndOfRunGroupStorage(run_.s);
  AbortOnWorkspaceViolation(run_.s.workspace, run_.s.command.code);
}

}  // namespace quelmar::fuzz
