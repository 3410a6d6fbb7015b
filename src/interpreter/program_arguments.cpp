/*
 * Sorts the argument vector into options and file names, then checks the combination. The loop
 * rejects what is wrong in itself, such as an unknown option. The tests after it reject options
 * that do not go together, because their order is free and the whole set is known only at the end.
 * A refusal gives an empty result, never a partly filled one.
 */
#include "interpreter/program_arguments.hpp"

namespace quelmar {

std::optional<ProgramArguments> ParseProgramArguments(int argc, const char* const* argv) {
  ProgramArguments arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // "-" alone names standard input, so it is a file and no option.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.files.emplace_back(argument);
    } else if (argument == "--") {
      // A second -- arrives with optionsEnded set and is therefore a file name.
      optionsEnded = true;
    } else if (argument == "--help") {
      arguments.help = true;
    } else if (argument == "--version") {
      arguments.version = true;
    } else if (argument == "--bail") {
      arguments.bail = true;
    } else if (argument == "--force") {
      arguments.force = true;
    } else if (argument == "--export" && arguments.exportFiles.empty() && i + 2 < argc) {
      // The two names are taken as they stand, even when they begin with "-".
      arguments.exportFiles = {argv[i + 1], argv[i + 2]};
      i += 2;
    } else if (argument == "--import") {
      // The next argument is taken whatever it looks like, so --import --force names a file called
      // --force.
      if (i + 1 == argc || arguments.importSource) return std::nullopt;
      arguments.importSource = argv[++i];
    } else {
      // Also reached by a repeated --export, or one with fewer than two arguments after it, since
      // its condition above then fails.
      return std::nullopt;
    }
  }
  if (!arguments.exportFiles.empty() &&
      (arguments.importSource || !arguments.files.empty())) {
    return std::nullopt;
  }
  if (arguments.importSource) {
    // Beside --import the file list can hold only the target name, so that is moved out and the
    // list emptied; nothing is left there to be read as commands.
    if (arguments.files.size() > 1) return std::nullopt;
    if (!arguments.files.empty()) arguments.importTarget = arguments.files.front();
    arguments.files.clear();
  }
  if (arguments.force && arguments.exportFiles.empty() && !arguments.importSource) {
    return std::nullopt;
  }
  return arguments;
}

// The same line opens HelpText, so a change belongs in both.
std::string_view UsageLine() {
  return "usage: quelmar [--bail] [--help] [--version] [FILE...]\n";
}

std::string_view HelpText() {
  return "usage: quelmar [--bail] [--help] [--version] [FILE...]\n"
         "       quelmar --import FILE [NAME] [--force]\n"
         "       quelmar --export FILE.MAT OUT [--force]   (OUT: .csv or .mtx)\n"
         "\n"
         "Computes with matrices, one command at a time. The commands are read\n"
         "from the FILEs in turn (\"-\" is standard input), or else from standard\n"
         "input; the run ends where they end. At the command prompt a line whose\n"
         "first non-blank character is # is a comment.\n"
         "\n"
         "  --bail     end the run at the first report, with exit status 1\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "  --import FILE [NAME]\n"
         "             write the CSV or Matrix Market FILE as the matrix file NAME\n"
         "             (default: FILE's name upper-cased, with .MAT, in the current\n"
         "             folder) for RETRIEVE, and end\n"
         "  --force    replace an existing output file\n"
         "\n"
         "Exit status: 0 when the run ended well, 1 when output or group storage\n"
         "failed or --bail ended the run, 2 for unusable arguments; with --import\n"
         "and --export 0 when the file was written, 2 when the input or the\n"
         "arguments were refused, 1 when the file or the report could not be\n"
         "written; 128 + n when signal n ended it.\n";
}

}  // namespace quelmar
