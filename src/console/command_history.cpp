#include "console/command_history.hpp"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "base/file_system.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// False for a line that is not kept.
bool Append(std::deque<std::string>& lines, std::string_view line) {
  if (!KeptInHistory(line)) return false;
  lines.emplace_back(line);
  if (lines.size() > CommandHistory::kLinesKept) lines.pop_front();
  return true;
}

}  // namespace

bool KeptInHistory(std::string_view line) {
  return !Blank(line) && line.size() <= CommandHistory::kLongestLine;
}

std::optional<HistoryPlace> HistoryPlaceFrom(const char* quelmarHistory, const char* stateHome,
                                             const char* home) {
  if (quelmarHistory != nullptr) {
    if (*quelmarHistory == '\0') return std::nullopt;
    return HistoryPlace{quelmarHistory, {}};
  }
  if (Absolute(stateHome)) {
    const std::string folder = std::string(stateHome) + "/quelmar";
    return HistoryPlace{folder + "/history", {folder}};
  }
  if (Absolute(home)) {
    const std::string local = std::string(home) + "/.local";
    return HistoryPlace{local + "/state/quelmar/history",
                        {local, local + "/state", local + "/state/quelmar"}};
  }
  return std::nullopt;
}

CommandHistory::CommandHistory(FileSystem& fs, HistoryPlace place)
    : fs_(fs), place_(std::move(place)) {
  const FileStatus status = fs_.CheckForReading(place_.file);
  if (!status.exists) return;
  std::unique_ptr<FileChannel> channel =
      status.readable ? fs_.OpenForReading(place_.file) : nullptr;
  if (channel == nullptr) {
    readFailed_ = true;
    return;
  }
  TextFile file(std::move(channel), TextFile::Mode::Reading);
  std::string line;
  ReadOutcome outcome = ReadOutcome::Done;
  while (outcome == ReadOutcome::Done) {
    outcome = ReadFileLineUpTo(file, line, kLongestLine);
    if (outcome == ReadOutcome::Done) {
      Append(lines_, line);
    } else if (outcome == ReadOutcome::Illegal) {
      outcome = SkipFileLine(file);  // a line too long to be one typed here
    }
  }
  readFailed_ = outcome == ReadOutcome::Failed;
  file.Close();
}

void CommandHistory::Add(std::string_view line) {
  if (Append(lines_, line)) added_ = true;
}

std::string CommandHistory::Save() {
  if (!added_) return {};
  const std::string notKept = "quelmar: the history of this run was not kept: " + place_.file;
  // What could not be read is not to be lost by writing over it.
  if (readFailed_) return notKept + " could not be read";
  for (const std::string& folder : place_.folders) mkdir(folder.c_str(), 0700);
  // The history may hold what was typed in confidence: a new file is the
  // user's alone. One that is replaced keeps its rights, as SAVE's files do.
  const mode_t umaskBefore = umask(077);
  umask(umaskBefore | 077);
  std::unique_ptr<FileChannel> channel = fs_.OpenForWriting(place_.file);
  umask(umaskBefore);
  if (channel == nullptr) return notKept + " could not be written";
  TextFile file(std::move(channel), TextFile::Mode::Writing);
  for (const std::string& line : lines_) {
    file.Put(line);
    file.Put("\n");
  }
  if (!file.Close()) return notKept + " could not be written";
  return {};
}

}  // namespace quelmar
