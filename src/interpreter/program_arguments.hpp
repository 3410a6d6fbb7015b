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
  // --import FILE [NAME]: write FILE as the matrix file NAME and end.
  std::optional<std::string> importSource;
  std::optional<std::string> importTarget;
  // Read in turn, "-" being standard input; none: standard input alone.
  std::vector<std::string> files;
  // --export FILE.MAT OUT: the two names, in that order; the run is then
  // that one job and reads no commands.
  std::vector<std::string> exportFiles;
  // An existing output file of --import or --export is replaced rather
  // than refused.
  bool force = false;
};

// Nothing for an unknown option, for --export without its two names or
// beside command files or --import, and for --force without a job that
// writes. After "--" every argument is a file. With --import the one
// argument that is no option, if any, is its NAME.
std::optional<ProgramArguments> ParseProgramArguments(int argc, const char* const* argv);

// One line, for standard error when the arguments cannot be used.
std::string_view UsageLine();
// The text --help shows.
std::string_view HelpText();

}  // namespace quelmar
