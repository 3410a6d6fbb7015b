// INIT: the constant tables of the command language.
#include "base/command_table.hpp"

#include <array>

#include "base/modules.hpp"

namespace quelmar {
namespace {

using enum HelpCategory;

// One row per command code, in the order of the codes. Lookup tries the
// codes in ascending order, so this order is observable.
constexpr std::array<CommandRow, kCommandCount> kCommands = {{
    /*  0 */ {"ADD", "M,M,4142N,.", "Add * to * 1 sum *:", EXEC10,
              "Add", Operating, 11},
    /*  1 */ {"APP", "M;67.", "Append * to group storage:", EXEC04,
              "Append", Moving, 16},
    /*  2 */ {"AUG", "M,M,42N,.", "Augment * by * 1 2 *:", EXEC11,
              "Augment", Altering, 11},
    /*  3 */ {"CAN", ".", "Cancel:", nullptr,
              "Cancel", Controlling, 14},
    /*  4 */ {"CHA", "M,.", "Change the entries in *:", EXEC12,
              "Change", Altering, 22},
    /*  5 */ {"COL", "I;47M,N,.", "Columns -- Copy 7 * of * into *:", EXEC11,
              "Columns", Altering, 13},
    /*  6 */ {"COP", "M,N,.", "Copy * into *:", EXEC11,
              "Copy", Altering, 12},
    /*  7 */ {"CRE", "I,47I,47N,.", "Create the * by * zero matrix *:", EXEC12,
              "Create", Altering, 17},
    /*  8 */ {"DEC", "I).", "Decimal -- Set decimal places to *:", EXEC07,
              "Decimal", Controlling, 19},
    /*  9 */ {"DEL", "A;48.", "Delete *:", EXEC07,
              "Delete", Moving, 17},
    /* 10 */ {"DES", "A;48.", "Describe *:", EXEC08,
              "Describe", Informing, 12},
    /* 11 */ {"DIS", "M,54.", "Display *:", EXEC08,
              "Display", Informing, 11},
    /* 12 */ {"DOM", "M,46.", "Dominant -- Display the 4 of *:", EXEC00,
              "Dominant", Computing, 16},
    /* 13 */ {"ECH", ".", "Echo:", EXEC07,
              "Echo", Controlling, 17},
    /* 14 */ {"END", ".", "", EXEC07,
              "End", Controlling, 12},
    /* 15 */ {"ENT", "I,47I,47N,.", "Enter the * by * matrix *:", EXEC12,
              "Enter", Altering, 15},
    /* 16 */ {"EXI", ".", "", EXEC07,
              "Exit", Controlling, 13},
    /* 17 */ {"GET", "I,4766N).", "Get 6 * and name it *:", EXEC04,
              "Get", Moving, 15},
    /* 18 */ {"HEI", "I)47.", "Height -- Set height to * lines:", EXEC07,
              "Height", Controlling, 21},
    /* 19 */ {"HEL", ".", "Help:", EXEC09,
              "Help", Informing, 15},
    /* 20 */ {"IDE", "I,47N).", "Identity -- 3 size * identity 6 *:", EXEC12,
              "Identity", Altering, 16},
    /* 21 */ {"INS", "M,M,4142.", "Insert * in *:", EXEC12,
              "Insert", Altering, 23},
    /* 22 */ {"LIN", "R,44M,R,44M,4142N,.", "Linearly combine * * and * * 1 2 *:", EXEC10,
              "LinearlyCombine", Operating, 14},
    /* 23 */ {"LIS", ".", "List:", EXEC08,
              "List", Informing, 13},
    /* 24 */ {"MUL", "M,M,43N,.", "Multiply * by * 1 product *:", EXEC10,
              "Multiply", Operating, 21},
    /* 25 */ {"NOE", ".", "NoEcho:", EXEC07,
              "NoEcho", Controlling, 18},
    /* 26 */ {"NOW", ".", "NoWarn:", EXEC07,
              "NoWarn", Controlling, 16},
    /* 27 */ {"EXP", "M,46I,47N,.", "Exponentiate * to the power * 1 2 *:", EXEC10,
              "Exponentiate", Operating, 22},
    /* 28 */ {"QUI", ".", "Quit:", EXEC07,
              "Quit", Controlling, 11},
    /* 29 */ {"REN", "M,48N,.", "Rename * as *:", EXEC11,
              "Rename", Altering, 24},
    /* 30 */ {"WOR", ".", "Workspace:", EXEC08,
              "Workspace", Informing, 14},
    /* 31 */ {"RES", "F,49505152.", "Restore the workspace from file *:", EXEC06,
              "Restore", Moving, 14},
    // Retrieve's file checks belong to its file-name item (as for Restore),
    // so that a missing file is refused before the new name is matched and
    // before any overwrite question can delete a matrix.
    /* 32 */ {"RET", "F,505152N,.", "Retrieve the file * and name it *:", EXEC05,
              "Retrieve", Moving, 12},
    /* 33 */ {"ROW", "I;47M,N,.", "Rows -- Copy rows * of * into *:", EXEC11,
              "Rows", Altering, 14},
    /* 34 */ {"SAV", "M,F,5053.", "Save * as file *:", EXEC05,
              "Save", Moving, 11},
    /* 35 */ {"SCA", "R,44M,N,.", "Scalar multiply * by * 1 product *:", EXEC10,
              "ScalarMultiply", Operating, 13},
    /* 36 */ {"", "", "", nullptr,
              "", None, 0},
    /* 37 */ {"STO", "F,655053.", "Store the workspace as file *:", EXEC06,
              "Store", Moving, 13},
    /* 38 */ {"SUB", "M,M,4142N,.", "Subtract from * * 1 difference *:", EXEC10,
              "Subtract", Operating, 12},
    /* 39 */ {"NUL", "I)M,N).", "Nullspace 5 basis 9 * 6 * 8 *:", EXEC01,
              "Nullspace", Computing, 14},
    /* 40 */ {"DIA", "M,46N).", "Diagonalize * 1 2 *:", EXEC00,
              "Diagonalize", Computing, 15},
    /* 41 */ {"INV", "M,46N).", "Invert * 1 inverse *:", EXEC01,
              "Invert", Computing, 12},
    /* 42 */ {"ORT", "I)M,N).", "Orthonormalize the 7 9 * 6 * 1 2 *:", EXEC01,
              "Orthonormalize", Computing, 21},
    /* 43 */ {"RED", "M,N).", "Reduce * 1 2 *:", EXEC01,
              "Reduce", Computing, 11},
    /* 44 */ {"SOL", "I)M,M,42N).", "Solve the rank * system * * 1 2 *:", EXEC01,
              "Solve", Computing, 13},
    /* 45 */ {"TRA", "M,N).", "Transpose * 1 transpose *:", EXEC10,
              "Transpose", Operating, 23},
    /* 46 */ {"WAR", ".", "Warn:", EXEC07,
              "Warn", Controlling, 15},
    /* 47 */ {"WID", "I)47.", "Width -- Set width to * columns:", EXEC07,
              "Width", Controlling, 22},
    /* 48 */ {"ZER", "I,47I,47N,.", "Zero -- 3 * by * zero 6 *:", EXEC12,
              "Zero", Altering, 21},
}};

// Digits in a template stand for these phrases, counted from 1, so the order is fixed by the
// template texts. In Augment's "1 2 *:" the 1 gives "and name the" and the 2 gives "result".
// Moving an entry rewords every template that uses its digit.
constexpr std::array<std::string_view, 9> kPhrases = {
    "and name the", "result",  "Create the",  "dominant eigenvalue",
    "-- Find a nullspace", "matrix", "columns", "and name it", "of the rank",
};

// Indexed by the numeric value of ArgumentKind, so the order must follow its enumerators. The
// quotation marks around FileName are part of the label.
constexpr std::array<std::string_view, 6> kKindLabels = {
    "Matrix", "MatrixList", "\"FileName\"", "Integer", "Real", "NewMatrix",
};

// One entry for each code from 39 to 45 without a gap. A code inserted into or moved out of that
// range must change this list with it, or later codes get a neighbour's suffix.
constexpr std::array<std::string_view, 7> kResultSuffixes = {
    "NUL", "EIG", "INV", "ORT", "RED", "SOL", "TRN",
};

// Reads a short literal as if it were a fixed-width field, with positions counted from 1. With
// width 19, Add's 11-character spec gives "." at position 11, blanks at 12 to 19 and "\0" at 20.
constexpr char PaddedChar(std::string_view text, int position, int width) {
  if (position < 1 || position > width) return '\0';
  // This has to come before the length test, or an empty text would read as a row of blanks. Among
  // the specs only code 36 is empty; among the templates, codes 14, 16 and 36 are.
  if (text.empty()) return '\0';  // the all-zero entries
  if (position <= static_cast<int>(text.size())) return text[position - 1];
  return ' ';
}

}  // namespace

// Built at compile time, so it is ready before any static initialiser runs. The extern declaration
// in the header is what gives this constant external linkage; without it the inline SpecChar in
// other sources would find nothing to link to.
constexpr std::array<PaddedSpec, kCommandCount> kPaddedSpecs = [] {
  // The braces zero every cell, and position 0 keeps that "\0" because the loop below starts at 1.
  std::array<PaddedSpec, kCommandCount> padded{};
  for (int code = 0; code < kCommandCount; ++code) {
    // The 19 here, the width passed below, the 20 cells of PaddedSpec and the range test in
    // SpecChar belong together; a longer spec field means changing all four.
    for (int position = 1; position <= 19; ++position) {
      padded[code][position] = PaddedChar(kCommands[code].spec, position, 19);
    }
  }
  return padded;
}();

// Throws std::out_of_range for a code outside the table; a negative one becomes a huge index and
// is caught too. Code 36 is in range and yields a row with empty texts and a null module, so
// callers must allow for that.
const CommandRow& Command(int code) { return kCommands.at(code); }

// Worked out on each call, unlike the specs. Exponentiate's template fills all 36 positions, so
// anything longer would lose its closing ":". The code is checked even when the position is out of
// range.
char TemplateChar(int code, int position) {
  return PaddedChar(kCommands.at(code).templ, position, 36);
}

// Takes the digit's value, not its character: 4 gives "dominant eigenvalue", while '4' would
// throw, as do 0 and 10.
std::string_view Phrase(int digit) { return kPhrases.at(digit - 1); }

std::string_view KindLabel(ArgumentKind kind) {
  return kKindLabels.at(static_cast<int>(kind));
}

// Code 41 gives index 2, "INV". Codes below 39 or above 45 throw std::out_of_range, so a caller
// must know that the command has a default suffix before asking.
std::string_view ResultSuffix(int code) { return kResultSuffixes.at(code - kNullspace); }

}  // namespace quelmar
