/*
 * Turns the command line into either a filled ProgramArguments or the first UsageError met, and
 * supplies the texts shown for such an error and for help. Parsing has two stages: a single pass
 * from left to right sorts options, their values and plain operands, then checks on the collected
 * result refuse combinations that no single argument reveals. Operands gather in one list during
 * the pass, and only afterwards is it settled whether they are command files, the import NAME or
 * one too many. Nothing here opens a file, prints or ends the process; the caller acts on the
 * returned value.
 */
#include "console/program_arguments.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quelmar {

namespace {

std::string Quoted(std::string_view text) {
  // Parentheses are needed: with braces the 1 would become a character of its own instead of a
  // count.
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

UsageError OptionError(std::string_view name, std::string_view what) {
  return UsageError{"option " + Quoted(name) + " " + std::string(what)};
}

// A workspace file, as Store names it, holds many matrices: its export
// takes the name of one as well.
bool NamesWorkspaceFile(std::string_view name) {
  // Also keeps the subtraction below from wrapping round for a short name. A bare ".wor" is long
  // enough and counts.
  if (name.size() < 4) return false;
  std::string extension(name.substr(name.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return extension == ".WOR";
}

}  // namespace

// Expects argv[1] to argv[argc - 1] to be valid C strings. Everything kept is copied into strings,
// so the result doesn't depend on argv afterwards. An error inside the loop wins over those
// checked after it, because it returns at once.
std::variant<ProgramArguments, UsageError> ParseProgramArguments(int argc,
                                                                 const char* const* argv) {
  ProgramArguments arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // "-" alone names standard input, so it is a file and no option.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.files.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument[1] != '-') {
      // Each short option ends the reading, so the letters after it in the
      // same word are never looked at.
      if (argument[1] == 'h') arguments.help = true;
      if (argument[1] == 'V') arguments.version = true;
      if (arguments.help || arguments.version) return arguments;
      // Only the first letter is named: "-xyz" reports 'x'.
      return UsageError{"invalid option -- " + Quoted(argument.substr(1, 1))};
    }
    const std::size_t equals = argument.find('=');
    // Without "=" the position is npos, and substr then yields the whole argument. "--format=csv"
    // splits at 8 into "--format" and "csv".
    const std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> attached;
    // "--import=" attaches an empty value, which is not the same as no value: the next argument is
    // then not taken in its place.
    if (equals != std::string_view::npos) attached = argument.substr(equals + 1);
    // Values are taken as they stand, even when they begin with "-".
    const int valuesLeft = argc - 1 - i;
    if (name == "--help" || name == "--version" || name == "--bail" || name == "--force") {
      if (attached) return OptionError(name, "doesn't allow an argument");
      if (name == "--help") arguments.help = true;
      if (name == "--version") arguments.version = true;
      if (arguments.help || arguments.version) return arguments;
      if (name == "--bail") arguments.bail = true;
      if (name == "--force") arguments.force = true;
    } else if (name == "--import") {
      if (arguments.importSource) return OptionError(name, "may be given only once");
      if (!attached && valuesLeft < 1) return OptionError(name, "requires an argument");
      // Advancing i here consumes the value, so the loop doesn't read it again as an option or
      // operand.
      arguments.importSource = attached ? std::string(*attached) : std::string(argv[++i]);
    } else if (name == "--export") {
      if (!arguments.exportFiles.empty()) return OptionError(name, "may be given only once");
      // The first name is only looked at, not consumed, because it decides how many values must
      // follow. With none left it is empty, which asks for two and so fails the count below.
      const std::string_view first = attached ? *attached : std::string_view(valuesLeft > 0 ? argv[i + 1] : "");
      const int values = NamesWorkspaceFile(first) ? 3 : 2;
      // An attached first name is already in hand, so one argument fewer is needed:
      // "--export=a.mat out.csv" needs 1 more, "--export b.wor M out.csv" needs 3.
      if (valuesLeft < (attached ? values - 1 : values)) {
        return OptionError(name, values == 3 ? "requires three arguments for a .WOR file"
                                             : "requires two arguments");
      }
      arguments.exportFiles.emplace_back(attached ? std::string(*attached) : argv[++i]);
      // Leaves exactly two or three names, with OUT last in both forms; the check for "-" at the
      // end relies on that.
      for (int k = 1; k < values; ++k) arguments.exportFiles.emplace_back(argv[++i]);
    } else if (name == "--format") {
      if (arguments.exportFormat) return OptionError(name, "may be given only once");
      if (!attached && valuesLeft < 1) return OptionError(name, "requires an argument");
      const std::string_view value = attached ? *attached : std::string_view(argv[++i]);
      // The comparison is exact, so "CSV" is refused.
      if (value != "csv" && value != "mtx" && value != "svg") {
        return OptionError(name, "takes csv, mtx or svg");
      }
      arguments.exportFormat = std::string(value);
    } else {
      // Quotes the argument as typed, with any "=value" part.
      return UsageError{"unrecognized option " + Quoted(argument)};
    }
  }
  // These checks wait until the loop is done because options may come in any order: --force may
  // stand before the --import it belongs to.
  if (arguments.importSource && !arguments.exportFiles.empty()) {
    return UsageError{"options '--import' and '--export' cannot be combined"};
  }
  // The export names were consumed with their option, so whatever is in files is surplus.
  if (!arguments.exportFiles.empty() && !arguments.files.empty()) {
    return UsageError{"extra operand " + Quoted(arguments.files.front())};
  }
  if (arguments.importSource) {
    // The first operand is the NAME, so the second is the surplus one: "--import a.csv X Y"
    // reports 'Y'.
    if (arguments.files.size() > 1) return UsageError{"extra operand " + Quoted(arguments.files[1])};
    if (!arguments.files.empty()) arguments.importTarget = arguments.files.front();
    // The operand now lives in importTarget; left here as well, it would still be listed as a file
    // of commands.
    arguments.files.clear();
    // No name can be made from standard input.
    if (*arguments.importSource == "-" && !arguments.importTarget) {
      return OptionError("--import", "requires a NAME when FILE is '-'");
    }
  }
  if (arguments.force && arguments.exportFiles.empty() && !arguments.importSource) {
    return OptionError("--force", "needs --import or --export");
  }
  if (arguments.exportFormat && arguments.exportFiles.empty()) {
    return OptionError("--format", "needs --export");
  }
  // The test for emptiness must come first, as back() on an empty vector is undefined.
  if (!arguments.exportFiles.empty() && arguments.exportFiles.back() == "-" &&
      !arguments.exportFormat) {
    return OptionError("--export", "needs --format csv, mtx or svg to write standard output");
  }
  return arguments;
}

// Both lines end in a newline, so the text can be written as it stands.
std::string UsageErrorText(const UsageError& error) {
  return "quelmar: " + error.message + "\nTry 'quelmar --help' for more information.\n";
}

// The adjacent literals form one string with static storage, so the returned view stays valid for
// the whole run. Option rules changed in ParseProgramArguments have to be changed here by hand.
std::string_view HelpText() {
  return "usage: quelmar [--bail] [FILE...]\n"
         "       quelmar --import FILE [NAME] [--force]\n"
         "       quelmar --export FILE.MAT OUT [--format csv|mtx|svg] [--force]\n"
         "       quelmar --export FILE.WOR NAME OUT [--format csv|mtx|svg] [--force]\n"
         "       quelmar -h | --help | -V | --version\n"
         "\n"
         "Computes with matrices, one command at a time. The commands are read\n"
         "from the FILEs in turn (\"-\" is standard input), or else from standard\n"
         "input; the run ends where they end. At the command prompt a # outside\n"
         "a quoted name starts a comment that runs to the end of the line.\n"
         "\n"
         "  --bail         end the run at the first report, with exit status 1\n"
         "  --import FILE [NAME]\n"
         "                 write the CSV or Matrix Market FILE (\"-\": standard\n"
         "                 input, NAME then needed) as the matrix file that\n"
         "                 RETRIEVE 'NAME' opens (NAME upper-cased, with .MAT\n"
         "                 when it has no extension; default: FILE's name so, in\n"
         "                 the current folder), and end; a CSV FILE may use\n"
         "                 commas, semicolons, tabs or blanks (or name its own\n"
         "                 with a first line sep=X), double quotes, decimal\n"
         "                 commas under ; or tab, a header line and a first\n"
         "                 column of row names\n"
         "  --export FILE.MAT OUT\n"
         "                 write the matrix file FILE.MAT to OUT, whose extension\n"
         "                 .csv or .mtx chooses the format, or .svg a picture of\n"
         "                 it, and end; OUT \"-\" is standard output\n"
         "  --export FILE.WOR NAME OUT\n"
         "                 the same for the matrix NAME of the workspace file\n"
         "                 FILE.WOR (a first name ending in .WOR, in any case);\n"
         "                 the picture of a Diagonalize result shows its\n"
         "                 eigenvalues too\n"
         "  --format csv|mtx|svg\n"
         "                 the format of OUT: needed for \"-\", else it must agree\n"
         "                 with a .csv, .mtx or .svg extension and decides for\n"
         "                 others\n"
         "  --force        let --import or --export replace an existing file\n"
         "  -h, --help     show this text and end\n"
         "  -V, --version  show the version and end\n"
         "  --             end the options: every argument after it is a FILE\n"
         "                 (or NAME)\n"
         "  A value may follow its option after \"=\": --import=FILE [NAME],\n"
         "  --export=FILE.MAT OUT, --format=csv.\n"
         "\n"
         "Exit status: 0 when the run ended well, 1 when output or group storage\n"
         "failed or --bail ended the run, 2 for unusable arguments or a FILE that\n"
         "cannot be read; with --import and --export 0 when the file was written,\n"
         "2 when the input or the arguments were refused, 1 when the file or the\n"
         "report could not be written; 128 + n when signal n ended it.\n";
}

}  // namespace quelmar
