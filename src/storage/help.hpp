// Help: the command menu and the sections of the seven help files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

struct Session;
class TextFile;

// Categories 1..7 in menu order: COM OPE ALT MOV INF CON OVE.
constexpr int kHelpCategories = 7;
std::string_view HelpCategoryKey(int category);
std::string_view HelpFileName(int category);

// The category (1..6) whose help file explains a command key; 0 for a key
// that is no command's.
int HelpCategoryOfCommand(std::string_view key);

// The lines of the help menu: every category's heading with its commands'
// words, taken from the command table.
std::vector<std::string> HelpMenu();

// Where a help file is looked for, in this order: the current folder, the
// folder share/quelmar/help beside the folder of the running program (so an
// unpacked or relocated installation finds its own files), and the help
// folder the program was configured to be installed with, when that is
// another folder. When none has it, the copy built into the program is used.
std::vector<std::string> HelpFileCandidates(std::string_view fileName);

// The same list for a program at executablePath (empty when unknown) that
// was configured with installedHelpDir (empty when none).
std::vector<std::string> HelpFileCandidates(std::string_view fileName,
                                            std::string_view executablePath,
                                            std::string_view installedHelpDir);

// Writes the section of the file whose header holds key in columns
// column..column+2 (a to z taken as upper case there): an empty line, the
// header and every line up to the next line with a non-blank character in
// that column. Only the first matching header counts; nothing is written
// when none matches. Lines are taken as their first 100 characters.
// Returns false when the file could not be read to the end of the section.
bool WriteHelpSection(Session& s, TextFile& file, int column, std::string_view key);

}  // namespace quelmar
