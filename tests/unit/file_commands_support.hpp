// A session in a fresh folder of its own, for the tests of the commands
// that read and write data files: typed command lines run one at a time,
// matrices are made by hand, files are written and read as plain text.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_file_system.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {

class FileCommandTest : public TypedSessionTest, public TemporaryFolder {
 protected:
  void SetUp() override {
    // Plain output: no echo; questions only where a test turns them on.
    s.settings.echoOn = false;
    s.settings.warnOn = false;
  }

  // Runs one command (its line and any answers) and returns what it wrote
  // after the empty line and the "Command: " prompt.
  std::string Run(const std::string& typed) { return RunLine(typed); }

  // One way for a file being written to fail: the n-th operation of a kind.
  struct WriteFailure {
    FileOperation operation;
    int n;
  };
  // Each way a clean write of a file that took `writes` writes can fail:
  // its open, any one of its writes, its close.
  static std::vector<WriteFailure> EachWriteFailure(int writes) {
    std::vector<WriteFailure> failures = {{FileOperation::OpenForWriting, 1},
                                          {FileOperation::Close, 1}};
    for (int k = 1; k <= writes; ++k) failures.push_back({FileOperation::Write, k});
    return failures;
  }
  static std::string Traced(const WriteFailure& f) {
    return "operation " + std::to_string(static_cast<int>(f.operation)) + " number " +
           std::to_string(f.n);
  }

  std::vector<Real> PoolBelowFirstFree() const {
    return std::vector<Real>(s.workspace.pool.entry.begin() + 1,
                             s.workspace.pool.entry.begin() + s.workspace.firstFree);
  }

  static constexpr const char* kIllegal = "\nCommand canceled : There is illegal data in the file.\n";
  static constexpr const char* kNotWritten = "\nCommand canceled : The file could not be written.\n";
  static constexpr const char* kNotRead = "\nCommand canceled : The file could not be read.\n";
};

}  // namespace quelmar
