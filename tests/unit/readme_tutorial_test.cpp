// The README's tutorial is a real session: its typed lines, run through the
// program, must give exactly the screen the README shows, byte for byte,
// the trailing blanks of the program's lines included. The screen is what a
// terminal shows, so each typed line appears behind its prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// Serves the typed lines one at a time and writes each to the screen as it
// is read, as a terminal would show it.
class TypedLines : public std::streambuf {
 public:
  TypedLines(const std::string& typed, std::ostream& screen)
      : typed_(typed), screen_(screen) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::string line;
    if (!std::getline(typed_, line)) return traits_type::eof();
    line_ = line + "\n";
    screen_ << line_;
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::istringstream typed_;
  std::ostream& screen_;
  std::string line_;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The fenced block that follows the line "<!-- marker -->".
std::string Block(const std::string& readme, const std::string& marker) {
  const std::size_t at = readme.find("<!-- " + marker + " -->");
  if (at == std::string::npos) return {};
  const std::size_t open = readme.find("```", at);
  const std::size_t start = readme.find('\n', open) + 1;
  const std::size_t close = readme.find("\n```", start);
  return readme.substr(start, close - start + 1);
}

TEST(ReadmeTutorialTest, TheScreenIsWhatTheProgramShows) {
  const std::filesystem::path root =
      std::filesystem::path(QUELMAR_TEST_DATA).parent_path().parent_path();
  const std::string readme = ReadFile(root / "README.md");
  const std::string typed = Block(readme, "tutorial input");
  const std::string expected = Block(readme, "tutorial screen");
  ASSERT_FALSE(typed.empty());
  ASSERT_FALSE(expected.empty());

  TypedSession session;
  TypedLines lines(typed, session.out);
  session.ReadFrom(lines);
  {
    // The tutorial saves and retrieves a file: run it in a folder of its own.
    const TemporaryFolder folder;
    EXPECT_EQ(session.RunWholeSession(), 0);
  }
  const std::string screen = session.Output();

  // Byte for byte, trailing blanks included; each line end is marked so
  // that a failure shows where a line's blanks differ.
  auto marked = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("$\n") : std::string(1, c);
    return out;
  };
  if (std::getenv("QUELMAR_SHOW_SCREEN") != nullptr) std::cout << screen;
  EXPECT_EQ(marked(screen), marked(expected));
}

}  // namespace
}  // namespace quelmar
