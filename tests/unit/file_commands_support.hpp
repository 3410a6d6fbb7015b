// A session in a fresh folder of its own, for the tests of the commands
// that read and write data files: typed command lines run one at a time,
// matrices are made by hand, files are written and read as plain text.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpreter/command_reading.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/base/session.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {

class FileCommandTest : public ::testing::Test {
 protected:
  std::istringstream in;
  std::ostringstream out;
  Session s{in, out, MakeRealFileSystem()};

  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/file_commands_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    // Plain output: no echo; questions only where a test turns them on.
    s.settings.echoOn = false;
    s.settings.warnOn = false;
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // Runs one command (its line and any answers) and returns what it wrote
  // after the empty line and the "Command: " prompt.
  std::string Run(const std::string& typed) {
    in.clear();
    in.str(typed + "\n");
    out.str("");
    s.console.inputEnded = false;
    s.console.endedAtCommandPrompt = false;
    GetCommand(s);
    if (!s.console.endedAtCommandPrompt) ExecuteCommand(s);
    const std::string text = out.str();
    const std::string prompt = "\nCommand: ";
    return text.compare(0, prompt.size(), prompt) == 0 ? text.substr(prompt.size()) : text;
  }

  // A stored matrix whose entry (i, j) is value(i, j), made as CreateMatrix
  // makes it.
  template <typename F>
  MatrixHeader* Store(const char* name, int rows, int cols, F value,
                      MatrixKind kind = MatrixKind::Plain, const char* source = "") {
    MatrixHeader* h = CreateNamedMatrix(s, rows, cols, 0, MatrixName(name));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return nullptr;
    for (int j = 1; j <= cols; ++j) {
      for (int i = 1; i <= rows; ++i) {
        s.workspace.pool[ElementPosition(h->start, i, j, rows)] = value(i, j);
      }
    }
    h->kind = kind;
    if (kind != MatrixKind::Plain) h->sourceName = MatrixName(source);
    return h;
  }

  // The headers newest first.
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

  std::vector<Real> PoolBelowFirstFree() const {
    return std::vector<Real>(s.workspace.pool.entry.begin() + 1,
                             s.workspace.pool.entry.begin() + s.workspace.firstFree);
  }

  static void WriteText(const std::string& name, const std::string& text) {
    std::ofstream file(name, std::ios::binary);
    file << text;
  }
  static std::string ReadText(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Every name in the folder, hidden ones (temporary files) included.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kIllegal = "\nCommand canceled : There is illegal data in the file.\n";
  static constexpr const char* kNotWritten = "\nCommand canceled : The file could not be written.\n";
  static constexpr const char* kNotRead = "\nCommand canceled : The file could not be read.\n";

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

}  // namespace quelmar
