// Turning tokens into checked argument records: matching them to the items
// of the command's argument spec, parsing, checking and finishing them.
#pragma once

namespace quelmar {

struct Session;

enum class ItemOutcome { Satisfied, Skipped, Failed };

// Satisfies the decoded item at the parse state from the tokens from its
// next token on, with `last` the last column of the line the tokens came
// from.
ItemOutcome SatisfyItem(Session& s, int last);

}  // namespace quelmar
