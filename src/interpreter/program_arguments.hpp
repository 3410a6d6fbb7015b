// The program's own arguments: the options and the files the commands are
// read from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

struct ProgramArguments {
  bool help = false;
  bool version = false;
  // The first report ends the run, with exit status 1.
  bool bail = false;
  // Read in turn, "-" being standard input; none: standard input alone.
  std::vector<std::string> files;
};

// Nothing for an unknown option. After "--" every argument is a file.
std::optional<ProgramArguments> ParseProgramArguments(int argc, const char* const* argv);

// One line, for standard error when the arguments cannot be used.
std::string_view UsageLine();
// The text --help shows.
std::string_view HelpText();

}  // namespace quelmar
