// The lines typed at "Command: " kept from one run at a terminal to the
// next: read from a history file at the start, and written back at the end
// by replacing the file as SAVE replaces its files, so that runs ending
// together never tear it (the last to end wins). Answers to other prompts
// are never kept: they may be data.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

class FileSystem;

struct HistoryPlace {
  std::string file;
  // Folders made, in this order, where they are missing (mode 0700).
  std::vector<std::string> folders;
};

// Where the history is kept, from the values of QUELMAR_HISTORY,
// XDG_STATE_HOME and HOME (null when unset). QUELMAR_HISTORY, when set,
// is the file, used as given, or empty for none; otherwise
// $XDG_STATE_HOME/quelmar/history, otherwise ~/.local/state/quelmar/history,
// each with the folder quelmar made where missing (and .local/state in
// HOME). A relative XDG_STATE_HOME or HOME counts as unset; with neither
// there is none.
std::optional<HistoryPlace> HistoryPlaceFrom(const char* quelmarHistory, const char* stateHome,
                                             const char* home);

// Whether a line typed at "Command: " is one the history keeps: not blank,
// and not longer than CommandHistory::kLongestLine.
bool KeptInHistory(std::string_view line);

class CommandHistory {
 public:
  static constexpr std::size_t kLinesKept = 1000;
  // A longer line is not kept, nor read back.
  static constexpr std::size_t kLongestLine = 4096;

  // Reads the last kLinesKept lines of the file. A missing file is an
  // empty history; one that exists but cannot be read is never replaced.
  CommandHistory(FileSystem& fs, HistoryPlace place);

  // Oldest first, at most kLinesKept.
  const std::deque<std::string>& Lines() const { return lines_; }
  // A line typed at "Command: ". Blank lines are not kept.
  void Add(std::string_view line);

  // Writes the lines in place of the file, if this run added any: nothing
  // else was typed, and the file may hold what a run that ended meanwhile
  // wrote. Empty when done, otherwise the line to show on standard error.
  std::string Save();

 private:
  FileSystem& fs_;
  HistoryPlace place_;
  std::deque<std::string> lines_;
  bool readFailed_ = false;
  bool added_ = false;
};

}  // namespace quelmar
