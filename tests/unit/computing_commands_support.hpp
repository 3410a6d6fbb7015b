// Test support for the computing commands: a session with matrices placed
// by hand, one typed command parsed and executed at a time, and the output
// it wrote.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interpreter/command_reading.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/base/session.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_invariants.hpp"
#include "storage/file_layer.hpp"

namespace quelmar::computing_test {

using Rows = std::vector<std::vector<float>>;

class ComputingTest : public ::testing::Test {
 protected:
  std::istringstream in;
  std::ostringstream out;
  Session s{in, out, MakeRealFileSystem()};

  // The echo is the interpreter's business; without it the output is
  // exactly what the command writes.
  void SetUp() override { s.settings.echoOn = false; }

  MatrixHeader* Store(const char* name, const Rows& rows) {
    const int n = static_cast<int>(rows.size());
    const int p = static_cast<int>(rows[0].size());
    MatrixHeader* h = CreateNamedMatrix(s, n, p, 0, MatrixName(name));
    EXPECT_NE(h, nullptr);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= p; ++j) {
        s.workspace.pool[ElementPosition(h->start, i, j, n)] = rows[i - 1][j - 1];
      }
    }
    return h;
  }

  // Parses and executes one typed command line; returns what was written
  // after the "Command: " prompt.
  std::string Run(const std::string& typed) {
    in.clear();
    in.str(typed + "\n");
    out.str("");
    s.console.inputEnded = false;
    GetCommand(s);
    ExecuteCommand(s);
    EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{})
        << typed;
    const std::string text = out.str();
    const std::string prompt = "\nCommand: ";
    EXPECT_EQ(text.substr(0, prompt.size()), prompt);
    return text.substr(prompt.size());
  }

  const MatrixHeader* Find(const char* name) const {
    return FindMatrix(s.workspace, MatrixName(name));
  }

  float At(const MatrixHeader* h, int i, int j) const {
    return s.workspace.pool[ElementPosition(h->start, i, j, h->rows)];
  }

  // The stored matrix equals expect within col_tol[j] * col_scale[j].
  void ExpectMatrixNear(const char* name, const Rows& expect,
                        const std::vector<double>& scale, double tol) {
    const MatrixHeader* h = Find(name);
    ASSERT_NE(h, nullptr) << name;
    ASSERT_EQ(h->rows, static_cast<int>(expect.size()));
    for (int i = 1; i <= h->rows; ++i) {
      ASSERT_EQ(h->cols, static_cast<int>(expect[i - 1].size()));
      for (int j = 1; j <= h->cols; ++j) {
        EXPECT_NEAR(At(h, i, j), expect[i - 1][j - 1], tol * scale[j - 1])
            << name << "(" << i << "," << j << ")";
      }
    }
  }
};

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// The numbers of one output line, read back from their fields.
inline std::vector<double> NumbersOf(const std::string& line) {
  std::vector<double> values;
  std::istringstream stream(line);
  double v = 0.0;
  while (stream >> v) values.push_back(v);
  return values;
}

// The numbers on the line that follows the first line equal to header.
inline std::vector<double> NumbersAfter(const std::string& text,
                                        const std::string& header) {
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == header) return NumbersOf(lines[i + 1]);
  }
  ADD_FAILURE() << "no line " << header << " in\n" << text;
  return {};
}

}  // namespace quelmar::computing_test
