// Submatrix expressions: a stored matrix name followed by a subscript such
// as A(2-4,1-3), A(,2) or V(3).
#pragma once

namespace quelmar {

struct Session;
struct ArgumentRecord;
struct CommandLineBuffer;

// Moves the non-blank characters of columns lo..hi left over the blanks
// among them; the freed columns at the end become blanks and hi moves left
// by the number of blanks removed. The rest of the line stays in place.
void SqueezeBlanks(CommandLineBuffer& line, int lo, int& hi);

// Fixes the last column of a matrix-name word s..e whose first "(" is at
// column q: the expression ends at the first ")" after q unless another
// "(" comes first, in which case a ")" is supplied after the word.
// Returns the token's last column.
int DelimitSubscript(Session& s, int start, int e, int q, int last);

// Decimal value of columns lo..hi (at most four digits); 0 for an empty
// range. Reports 22 for anything else.
int ParseInteger(Session& s, int lo, int hi);

// Fills the selection of a matrix record from the token a..b (whole
// matrix when it has no subscript), reporting 22, 24, 25 and 26.
void ReadSubscript(Session& s, ArgumentRecord& record, int a, int b);

}  // namespace quelmar
