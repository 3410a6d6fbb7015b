// ReportError: the one way any part of the system tells the user about a
// problem: two carets under the offending text, a prefix and a fixed
// message chosen by number. Every report's line passes through
// WriteReport.
#pragma once

#include <string_view>

namespace quelmar {

struct Session;

// Reports raised by the command modules, by name.
constexpr int kInvalidRealNumber = 21;
constexpr int kWorkspaceFull = 63;
constexpr int kNoSuchRowOrColumn = 68;
constexpr int kNoSuchMatrix = 71;
constexpr int kSingular = 72;
constexpr int kIllegalData = 73;
constexpr int kTooManyColumns = 74;
constexpr int kNoConvergence = 75;
constexpr int kNoChangesMade = 77;
constexpr int kNotWritten = 78;
constexpr int kNotRead = 79;
constexpr int kTemporaryStorageInUse = 80;

// The fixed message of report n, or an empty view for unknown numbers.
std::string_view ErrorMessage(int n);

// The two kinds of report, by their prefix.
enum class ReportKind { Error, Canceled };

// Writes the line "Error : " or "Command canceled : " and message, and
// marks a report written. Where the console keeps a report copy, the same
// report goes there as "quelmar: NAME:LINE: MESSAGE -- TEXT", naming the
// line last read (TEXT without its outer blanks), written at once.
void WriteReport(Session& s, ReportKind kind, std::string_view message);

// Numbers below 60 are input errors ("Error : "); 60 and above cancel the
// command ("Command canceled : "). c1 = 0 writes no carets.
void ReportError(Session& s, int n, int c1, int c2);

}  // namespace quelmar
