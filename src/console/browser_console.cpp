#include "console/browser_console.hpp"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "base/session.hpp"
#include "console/line_rules.hpp"
#include "storage/export_command.hpp"
#include "storage/file_layer.hpp"
#include "storage/import_command.hpp"
#include "storage/matrix_picture.hpp"
#include "workspace/workspace_listing.hpp"

// The page's side of the contract (see the header). Text crosses as UTF-8
// bytes, as the native program's bytes reach a terminal.
// The bytes are a view of the program's memory, valid during the call
// only: the page copies what it keeps.
EM_JS(void, quelmar_js_write, (const char* text, int n), {
  Module.quelmarWrite(HEAPU8.subarray(text, text + n));
});

// Begins the read of a line at this prompt (a view, as above): the line,
// when the page has one typed ahead, else null. The answer is malloc'd, its first character
// the way the line ended.
EM_JS(char*, quelmar_js_take_line, (const char* prompt, int n, int kind), {
  const answer = Module.quelmarTakeLine(HEAPU8.subarray(prompt, prompt + n), kind);
  if (answer === null) return 0;
  const size = lengthBytesUTF8(answer) + 1;
  const at = _malloc(size);
  stringToUTF8(answer, at, size);
  return at;
});

// Waits, suspended by Asyncify, for the line begun; answered as above.
// Only here does the program suspend: a line typed ahead costs no wait.
EM_ASYNC_JS(char*, quelmar_js_await_line, (), {
  const answer = await Module.quelmarAwaitLine();
  const size = lengthBytesUTF8(answer) + 1;
  const at = _malloc(size);
  stringToUTF8(answer, at, size);
  return at;
});

EM_JS(void, quelmar_js_add_history, (const char* line), {
  Module.quelmarAddHistory(UTF8ToString(line));
});

EM_JS(void, quelmar_js_sync_files, (), { Module.quelmarSyncFiles(); });

EM_JS(void, quelmar_js_workspace, (int made), { Module.quelmarWorkspace(made !== 0); });

EM_JS(void, quelmar_js_session_ended, (int status), { Module.quelmarSessionEnded(status); });

namespace quelmar {

// Counts the changes the file system makes to the folder, and knows the
// hidden files of writes under way, which must never be persisted.
class WriteCounter : public SystemCalls {
 public:
  int OpenAt(int folder, const char* name, int flags, unsigned mode) override {
    const int fd = SystemCalls::OpenAt(folder, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0) {
      hidden_.insert(name);
      ++changes_;
    }
    return fd;
  }
  int LinkAt(int fromFolder, const char* from, int toFolder, const char* to,
             int flags) override {
    const int done = SystemCalls::LinkAt(fromFolder, from, toFolder, to, flags);
    if (done == 0) ++changes_;
    return done;
  }
  int RenameAt(int folder, const char* from, const char* to, unsigned flags) override {
    // The browser has neither a rename that refuses to replace nor hard
    // links; but its files change only through the program and the page,
    // which never runs while the program does, so looking first is as good.
    struct stat status {};
    if (flags != 0 && fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return -1;
    }
    const int done = renameat(folder, from, folder, to);
    if (done == 0) {
      hidden_.erase(from);
      ++changes_;
    }
    return done;
  }
  int UnlinkAt(int folder, const char* name) override {
    const int done = SystemCalls::UnlinkAt(folder, name);
    hidden_.erase(name);
    if (done == 0) ++changes_;
    return done;
  }
  // The browser's files are in memory until the page persists them, so
  // there is nothing to sync; and fsync would suspend under Asyncify,
  // which an export called while main waits must never do.
  int Fsync(int) override { return 0; }
  long Changes() const { return changes_; }
  bool WriteUnderWay() const { return !hidden_.empty(); }

 private:
  long changes_ = 0;
  std::set<std::string> hidden_;
};

// The page calls in without a way to pass an object: this one pointer to
// the console now reading, and the text last answered, are the bridge.
struct BrowserBridge {
  static BrowserInput* active;
  static std::string answer;
  static const char* Answer(std::string text) {
    answer = std::move(text);
    return answer.c_str();
  }
  static const char* Complete(const char* line, int cursor, bool afterUnchangedTab);
  static const char* ImportTarget(const char* source);
  static const char* Import(const char* source, bool force);
  static const char* ExportCsv(const char* source);
  static const char* Picture(const char* name);
  static const char* Listing();
};
BrowserInput* BrowserBridge::active = nullptr;
std::string BrowserBridge::answer;

BrowserOutput::~BrowserOutput() { DeliverAll(); }

bool BrowserOutput::Deliver(std::string_view text) {
  quelmar_js_write(text.data(), static_cast<int>(text.size()));
  return true;
}

BrowserInput::BrowserInput(BrowserOutput& output, std::shared_ptr<WriteCounter> writes)
    : output_(output), writes_(std::move(writes)) {
  BrowserBridge::active = this;
}

BrowserInput::~BrowserInput() {
  if (BrowserBridge::active == this) BrowserBridge::active = nullptr;
}

BrowserInput::int_type BrowserInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  output_.pubsync();
  // What the last command wrote is persisted now, while nothing is being
  // written: syncing at every prompt would cost far more.
  if (writes_ && writes_->Changes() != synced_ && !writes_->WriteUnderWay()) {
    synced_ = writes_->Changes();
    quelmar_js_sync_files();
  }
  if (gone_) return traits_type::eof();
  const std::string prompt = output_.TakePrompt();
  const PromptKind kind = KindOfPrompt(prompt);
  kind_ = static_cast<int>(kind);
  // A command has ended: the page learns whether it made a matrix, and
  // asks for the listing only when it draws the panel (a job fed to the
  // console would otherwise list the workspace at every command).
  if (kind == PromptKind::Command && workspace_ != nullptr) {
    quelmar_js_workspace(workspace_->linked != linked_ ? 1 : 0);
    linked_ = workspace_->linked;
  }
  LineDecision decision;
  do {
    char* answer = quelmar_js_take_line(prompt.data(), static_cast<int>(prompt.size()), kind_);
    if (answer == nullptr) answer = quelmar_js_await_line();
    const std::string text = answer != nullptr ? answer : "X";
    std::free(answer);
    const char how = text.empty() ? 'X' : text.front();
    if (how == 'X') {
      // The page is being left: the end of the input, so that the session
      // ends as a piped one does, its end-of-run step included.
      gone_ = true;
      return traits_type::eof();
    }
    const LineEnd end = how == 'I' ? LineEnd::Interrupted
                        : how == 'E' ? LineEnd::Ended
                                     : LineEnd::Typed;
    decision = DecideLine(kind, end, text.substr(1));
  } while (decision.again);
  if (decision.toHistory) quelmar_js_add_history(decision.line.c_str());
  if (console_ != nullptr) console_->answerWithdrawn = decision.withdrawn;
  line_ = decision.line + "\n";
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(*gptr());
}

std::unique_ptr<FileSystem> MakeBrowserFileSystem(std::shared_ptr<WriteCounter>& writes) {
  if (!writes) writes = std::make_shared<WriteCounter>();
  return MakeRealFileSystem(WrittenFiles::Named, writes);
}

void EndBrowserSession(int status) { quelmar_js_session_ended(status); }

// The exports' work; they use the reading console's workspace, prompt and
// count of changes when there is one.
const char* BrowserBridge::Complete(const char* line, int cursor, bool afterUnchangedTab) {
  const BrowserInput* input = active;
  const auto kind = static_cast<PromptKind>(input != nullptr ? input->kind_ : 0);
  const CompletionStep step =
      CompleteLine(line, cursor < 0 ? 0 : static_cast<std::size_t>(cursor), kind,
                   input != nullptr ? input->workspace_ : nullptr, afterUnchangedTab);
  std::string listing;
  if (!step.listed.empty()) listing = CompletionListing(step.listed, 80);
  return Answer(std::string(step.changed ? "1" : "0") + "\n" + std::to_string(step.cursor) +
                "\n" + step.line + "\n" + listing);
}

const char* BrowserBridge::ImportTarget(const char* source) {
  const ImportRequest request{source, std::nullopt, false};
  return Answer(ImportTargetName(request).name);
}

const char* BrowserBridge::Import(const char* source, bool force) {
  std::shared_ptr<WriteCounter> writes = active != nullptr ? active->writes_ : nullptr;
  const std::unique_ptr<FileSystem> fs = MakeBrowserFileSystem(writes);
  const ImportRequest request{source, std::nullopt, force};
  std::ostringstream out;
  const int status = RunImport(*fs, request, out, out);
  return Answer(std::to_string(status) + "\n" + out.str());
}

const char* BrowserBridge::ExportCsv(const char* source) {
  std::shared_ptr<WriteCounter> writes;
  const std::unique_ptr<FileSystem> fs = MakeBrowserFileSystem(writes);
  ExportRequest request;
  request.source = source;
  request.output = "-";
  request.format = ExportFormat::Csv;
  const ExportOutcome outcome = RunExport(*fs, request);
  return Answer(std::to_string(outcome.status) + "\n" +
                (outcome.status == 0 ? outcome.data : outcome.message));
}

const char* BrowserBridge::Listing() {
  const Workspace* ws = active != nullptr ? active->workspace_ : nullptr;
  return Answer(ws != nullptr ? WorkspaceListingJson(*ws) : "[]");
}

const char* BrowserBridge::Picture(const char* name) {
  const Workspace* ws = active != nullptr ? active->workspace_ : nullptr;
  if (ws == nullptr) return Answer("");
  return Answer(MatrixPicture(*ws, name).value_or(""));
}

}  // namespace quelmar

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* quelmar_complete(const char* line, int cursor,
                                                  int afterUnchangedTab) {
  return quelmar::BrowserBridge::Complete(line, cursor, afterUnchangedTab != 0);
}

EMSCRIPTEN_KEEPALIVE const char* quelmar_import_target(const char* source) {
  return quelmar::BrowserBridge::ImportTarget(source);
}

EMSCRIPTEN_KEEPALIVE const char* quelmar_import(const char* source, int force) {
  return quelmar::BrowserBridge::Import(source, force != 0);
}

EMSCRIPTEN_KEEPALIVE const char* quelmar_export_csv(const char* source) {
  return quelmar::BrowserBridge::ExportCsv(source);
}

EMSCRIPTEN_KEEPALIVE const char* quelmar_workspace() { return quelmar::BrowserBridge::Listing(); }

EMSCRIPTEN_KEEPALIVE const char* quelmar_picture(const char* name) {
  return quelmar::BrowserBridge::Picture(name);
}

}  // extern "C"
