// Test support for the computing commands: a session with matrices placed
// by hand, one typed command parsed and executed at a time, and the output
// it wrote.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/typed_session.hpp"
#include "workspace/workspace_invariants.hpp"

namespace quelmar::computing_test {

using Rows = std::vector<std::vector<float>>;

class ComputingTest : public TypedSessionTest {
 protected:
  // The echo is the interpreter's business; without it the output is
  // exactly what the command writes.
  void SetUp() override { s.settings.echoOn = false; }

  MatrixHeader* Store(const char* name, const Rows& rows) {
    return TypedSession::Store(name, static_cast<int>(rows.size()),
                               static_cast<int>(rows[0].size()),
                               [&](int i, int j) { return rows[i - 1][j - 1]; });
  }

  // Parses and executes one typed command line; returns what was written
  // after the "Command: " prompt.
  std::string Run(const std::string& typed) {
    const std::string text = RunLine(typed);
    EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{})
        << typed;
    return text;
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
