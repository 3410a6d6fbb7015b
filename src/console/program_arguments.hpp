// The program's own arguments: the options and the files the commands are
// read from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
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
  // --export FILE.MAT OUT, or FILE.WOR NAME OUT (a first name ending in
  // .WOR, in any case): the names in that order; the run is then that one
  // job and reads no commands.
  std::vector<std::string> exportFiles;
  // --format csv|mtx: the format of --export's OUT ("-" needs it).
  std::optional<std::string> exportFormat;
  // An existing output file of --import or --export is replaced rather
  // than refused.
  bool force = false;
};

// Why the arguments cannot be used, without the program's name.
struct UsageError {
  std::string message;
};

// Options and files may come in any order; after "--" every argument is a
// file. A value follows its option as the next argument or after "=":
// --import=FILE, --export=FILE.MAT OUT. The first -h, --help, -V or
// --version decides what is shown, and nothing after it is read, so that
// help is never refused. With --import the one argument that is no option,
// if any, is its NAME.
std::variant<ProgramArguments, UsageError> ParseProgramArguments(int argc,
                                                                 const char* const* argv);

// The two lines for standard error: the error and where to look.
std::string UsageErrorText(const UsageError& error);
// The text --help shows.
std::string_view HelpText();

}  // namespace quelmar
