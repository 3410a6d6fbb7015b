// Turning the argument text of a command line, or of an answer to a
// prompt, into checked argument records: tokenising, matching spec items,
// parsing, checking and finishing them.
#pragma once

#include "interpreter/base/types.hpp"

namespace quelmar {

struct Session;
struct MatrixHeader;

// Steps after the command word: tokenise the arguments, satisfy the spec
// items from the tokens, and prompt for what is missing.
void ParseCommandLine(Session& s);

// Splits columns start..last of the line into classified tokens and adds
// the end marker. fileNamePrompt: the answer is to a "FileName" prompt
// after a bare command word, so an opening apostrophe is supplied.
void Tokenise(Session& s, int start, int& last, bool fileNamePrompt);

// Reads the kind letter at position and the separator after it; position
// is left on the separator.
void DecodeSpecItem(int code, ArgumentKind& kind, char& separator,
                    int& position);

// From position, skips to the next kind letter or the final ".".
void NextSpecItem(int code, int& position, int& mark);

// Adds a token; a 20th is refused with report 62 and cancels the command.
bool AddToken(Session& s, TokenKind kind, int a, int b,
              MatrixHeader* header = nullptr);

enum class ItemOutcome { Satisfied, Skipped, Failed };

// Satisfies the decoded item at s.command.parse from the tokens from s.command.parse.k on,
// with `last` the last column of the line the tokens came from.
ItemOutcome SatisfyItem(Session& s, int last);

}  // namespace quelmar
