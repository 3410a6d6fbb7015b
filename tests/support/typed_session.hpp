// A session for tests: typed lines come from a string, the output goes to
// a string, and the file system is the real one until a test puts another
// in its place. Use it as a member or a local object (TypedSession), or as
// the base of a test fixture (TypedSessionTest).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/session.hpp"
#include "interpreter/command_reading.hpp"
#include "interpreter/main_loop.hpp"
#include "storage/file_layer.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

class TypedSession {
 public:
  explicit TypedSession(const std::string& typed = "") : in(typed) {}
  TypedSession(const TypedSession&) = delete;
  TypedSession& operator=(const TypedSession&) = delete;

  std::istringstream in;
  std::ostringstream out;
  Session s{in, out, MakeRealFileSystem()};

  // ---- Typing and running.

  // typed becomes the whole input still to be read, and the input counts
  // as not ended; the output is left as it is.
  void Type(const std::string& typed) {
    in.clear();
    in.str(typed);
    s.console.inputEnded = false;
    s.console.endedAtCommandPrompt = false;
  }

  // Reads and parses one command (its line and any answers) without
  // executing it; returns the output.
  std::string ReadCommand(const std::string& typed) {
    ClearOutput();
    Type(typed);
    GetCommand(s);
    return Output();
  }

  // Reads one command and executes it, as the main loop does; returns the
  // output, which starts with the "Command: " prompt.
  std::string RunCommand(const std::string& typed) {
    ClearOutput();
    Type(typed);
    RunOneCommand();
    return Output();
  }

  // One command line (its line end is added) run as RunCommand runs it;
  // returns what it wrote after the prompt.
  std::string RunLine(const std::string& line) { return AfterPrompt(RunCommand(line + "\n")); }

  // The read-execute loop of a run up to Quit or the end of the input, on
  // the workspace as it stands (the start of a run would clear it);
  // returns the output.
  std::string RunCommands(const std::string& typed) {
    ClearOutput();
    Type(typed);
    do {
      RunOneCommand();
    } while (!s.settings.quitRequested && !s.console.inputEnded);
    return Output();
  }

  // A whole run on the input typed so far: start settings, banner,
  // commands, end-of-run step. Returns the exit status.
  int RunWholeSession() { return RunSession(s); }

  // ---- Output.

  std::string Output() const { return out.str(); }
  void ClearOutput() { out.str(""); }

  // text without the "\nCommand: " it must start with.
  static std::string AfterPrompt(const std::string& text) {
    const std::string prompt = "\nCommand: ";
    EXPECT_EQ(text.substr(0, prompt.size()), prompt);
    return text.substr(std::min(prompt.size(), text.size()));
  }

  // ---- Other streams and another file system.

  // The session reads from (writes to) buffer instead, for input made as it
  // is read or output that must not be kept.
  void ReadFrom(std::streambuf& buffer) { static_cast<std::istream&>(in).rdbuf(&buffer); }
  void WriteTo(std::streambuf& buffer) { static_cast<std::ostream&>(out).rdbuf(&buffer); }

  // Puts files in the session's place; returns it, to be steered.
  template <typename F>
  F& UseFileSystem(std::unique_ptr<F> files) {
    F& installed = *files;
    s.fileSystem = std::move(files);
    return installed;
  }

  // ---- The workspace.

  MatrixHeader* Find(const char* name) const { return FindMatrix(s.workspace, MatrixName(name)); }

  Real& At(const MatrixHeader* h, int i, int j) {
    return s.workspace.pool[ElementPosition(h->start, i, j, h->rows)];
  }
  Real At(const MatrixHeader* h, int i, int j) const {
    return s.workspace.pool[ElementPosition(h->start, i, j, h->rows)];
  }

  // A stored matrix whose entry (i, j) is value(i, j), made as CreateMatrix
  // makes it; a failure (and nullptr) when it does not fit.
  template <typename F>
  MatrixHeader* Store(const char* name, int rows, int cols, F value,
                      MatrixKind kind = MatrixKind::Plain, const char* source = "") {
    MatrixHeader* h = CreateNamedMatrix(s, rows, cols, 0, MatrixName(name));
    EXPECT_NE(h, nullptr) << name;
    if (h == nullptr) return nullptr;
    for (int j = 1; j <= cols; ++j) {
      for (int i = 1; i <= rows; ++i) At(h, i, j) = value(i, j);
    }
    h->kind = kind;
    h->sourceName = MatrixName(source);
    return h;
  }

  // A stored matrix whose entry (i, j) is 10 i + j, so that every entry
  // tells where it came from.
  MatrixHeader* StoreIndexed(const char* name, int rows, int cols,
                             MatrixKind kind = MatrixKind::Plain, const char* source = "") {
    return Store(
        name, rows, cols, [](int i, int j) { return static_cast<Real>(10 * i + j); }, kind,
        source);
  }

  // The headers, newest first.
  std::vector<const MatrixHeader*> Headers() const {
    std::vector<const MatrixHeader*> list;
    if (const MatrixHeader* h = s.workspace.newest) {
      do {
        list.push_back(h);
        h = h->older;
      } while (h != s.workspace.newest);
    }
    return list;
  }

  std::vector<std::string> NamesNewestFirst() const {
    std::vector<std::string> names;
    for (const MatrixHeader* h : Headers()) names.push_back(h->name.Trimmed());
    return names;
  }

 private:
  // Stops, as the main loop does, when the input ended at the prompt.
  void RunOneCommand() {
    GetCommand(s);
    if (!s.console.endedAtCommandPrompt) ExecuteCommand(s);
  }
};

class TypedSessionTest : public ::testing::Test, public TypedSession {};

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace quelmar
