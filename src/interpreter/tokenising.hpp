// Splitting the argument text of a command line, or of an answer to a
// prompt, into classified tokens.
#pragma once

#include "base/types.hpp"

namespace quelmar {

struct Session;
struct MatrixHeader;

// Splits columns start..last of the line into classified tokens and adds
// the end marker. fileNamePrompt: the answer is to a "FileName" prompt
// after a bare command word, so an opening apostrophe is supplied.
void Tokenise(Session& s, int start, int& last, bool fileNamePrompt);

// Adds a token; a 20th is refused with report 62 and cancels the command.
bool AddToken(Session& s, TokenKind kind, int a, int b,
              MatrixHeader* header = nullptr);

}  // namespace quelmar
