// The rules of a console where a person types, apart from any line editor:
// what kind of prompt is showing, what Ctrl-C and the end of the input
// make of the line, and which words Tab completion offers and how it
// edits the line. The readline console and the browser console both follow
// them, so that the two behave alike key for key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

struct Workspace;

enum class PromptKind { Command, FileName, HelpQuestion, QuitQuestion, Other };

// A prompt is known by how it ends: the text before may be a question.
PromptKind KindOfPrompt(std::string_view prompt);

// How the reading of a line ended.
enum class LineEnd {
  Typed,        // Enter
  Interrupted,  // Ctrl-C
  Ended,        // Ctrl-D on an empty line, the input gone
};

// What the session is given for a line.
struct LineDecision {
  // Ctrl-C at "Command: ": the line is abandoned and the same prompt
  // offered again; the session is given nothing yet.
  bool again = false;
  std::string line;
  // The answer is withdrawn, which cancels the command as a cancel word
  // would (Console::answerWithdrawn).
  bool withdrawn = false;
  // The line goes to the history kept between runs: typed at the command
  // prompt, and one that history keeps (KeptInHistory).
  bool toHistory = false;
};

// At the command prompt Ctrl-C abandons the line and offers the prompt
// again, and the end reads as QUIT. At the quit question Ctrl-C answers NO
// and the end withdraws the answer, which confirms. At every other prompt
// both withdraw the answer, which cancels the command; but the line is no
// word, so that Help's question, where CANCEL names a command, is left.
LineDecision DecideLine(PromptKind kind, LineEnd end, std::string typed);

// The characters that end the word Tab completes.
constexpr std::string_view kCompletionWordBreaks = " '\"(,";

// Where the word that ends at cursor begins.
std::size_t CompletionWordStart(std::string_view line, std::size_t cursor);

// The words that may replace text, the word being completed, given the
// line before it. Sorted; in the case the user started the word in. A
// file name completed in full ends with its closing apostrophe, a folder
// with a slash; files are looked up in the current folder.
struct CompletionCandidates {
  std::vector<std::string> words;
  // At the "FileName" prompt the words start with the apostrophe the
  // answer needs, and are listed without it.
  bool listedWithoutApostrophe = false;
};
CompletionCandidates CandidatesFor(std::string_view before, std::string_view text,
                                   PromptKind kind, const Workspace* workspace);

// One press of Tab as readline handles it: a single candidate replaces
// the word and is followed by a blank at the end of the line (not after a
// folder, to be gone into); several are replaced by their longest common beginning; and when
// that changes nothing, and the press before was a Tab that changed
// nothing either, the candidates are listed instead.
struct CompletionStep {
  std::string line;
  std::size_t cursor = 0;
  bool changed = false;
  std::vector<std::string> listed;  // as shown; empty when not listed
};
CompletionStep CompleteLine(std::string_view line, std::size_t cursor, PromptKind kind,
                            const Workspace* workspace, bool afterUnchangedTab);

// The list as readline draws it: columns two blanks wider than the
// longest word, filled top to bottom, as many as the width holds (at
// least one); each line ends with a line end.
std::string CompletionListing(const std::vector<std::string>& words, std::size_t width);

// The words completion offers at the command prompt: every command's full
// word in upper case, in alphabetical order. Only their first three letters
// count, so any of them is what the user would type.
std::vector<std::string> CommandWords();

}  // namespace quelmar
