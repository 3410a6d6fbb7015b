// When the program writes its output: once it is about to wait for input,
// and not before, so that a script whose lines are already at hand is
// answered in a few large writes, while every prompt is out before a wait.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "interpreter/main_loop.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

// Output that reaches the outside only when it is flushed.
class PublishedOutput : public std::streambuf {
 public:
  std::string published;
  int flushes = 0;

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) pending_.push_back(static_cast<char>(ch));
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    if (!pending_.empty()) ++flushes;
    published += pending_;
    pending_.clear();
    return 0;
  }

 private:
  std::string pending_;
};

// Input that has nothing at hand until it is asked again, as a pipe that
// the writer fills one line at a time; it notes what had been published
// each time the program would have waited.
class LineByLineInput : public std::streambuf {
 public:
  LineByLineInput(std::vector<std::string> lines, const PublishedOutput& output)
      : lines_(std::move(lines)), output_(output) {}
  std::vector<std::string> seenAtWaits;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    seenAtWaits.push_back(output_.published);
    if (next_ == lines_.size()) return traits_type::eof();
    current_ = lines_[next_++] + "\n";
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::string current_;
  const PublishedOutput& output_;
};

TEST(ConsoleOutputTest, LinesAlreadyAtHandAreAnsweredInOneWrite) {
  std::string script = "noecho\nide 3 a\n";
  for (int i = 0; i < 200; ++i) script += "list\n";
  std::istringstream in(script);
  PublishedOutput output;
  std::ostream out(&output);
  Session s(in, out, MakeRealFileSystem());
  EXPECT_EQ(RunSession(s), 0);
  // One write for the whole script, and one for the line end that the end
  // of the input adds.
  EXPECT_LE(output.flushes, 2);
  EXPECT_NE(output.published.find("A          :  3 rows   3 columns."), std::string::npos);
}

TEST(ConsoleOutputTest, EveryPromptIsOutBeforeTheProgramWaits) {
  PublishedOutput output;
  LineByLineInput input({"ide 2 a", "enter 2 2 b", "", "1", "2", "3", "4", "list"}, output);
  std::istream in(&input);
  std::ostream out(&output);
  Session s(in, out, MakeRealFileSystem());
  EXPECT_EQ(RunSession(s), 0);
  // Each typed line was asked for by a prompt already out: the command
  // prompt, the order question or an entry prompt.
  const std::vector<std::string> prompts = {
      "Command: ", "Command: ", "By rows or by columns? <ROWS> ",
      "Entry ( 1, 1): <     0.  > ", "Entry ( 1, 2): <     0.  > ",
      "Entry ( 2, 1): <     0.  > ", "Entry ( 2, 2): <     0.  > ", "Command: ", "Command: "};
  ASSERT_EQ(input.seenAtWaits.size(), prompts.size());
  for (std::size_t k = 0; k < prompts.size(); ++k) {
    const std::string& seen = input.seenAtWaits[k];
    EXPECT_TRUE(seen.ends_with(prompts[k]))
        << "wait " << k << ": ..." << seen.substr(seen.size() > 60 ? seen.size() - 60 : 0);
  }
}

}  // namespace
}  // namespace quelmar
