// The console in a web page: the same session, with its lines typed into
// the page's terminal (xterm.js and the page's own line editor) and its
// output drawn there. Built only for the browser (QUELMAR_BROWSER, with
// emscripten and Asyncify).
//
// The contract with the page's JavaScript (web/quelmar.js):
// - The page gives the module, before it starts, these functions:
//     quelmarWrite(bytes)            output for the terminal, UTF-8 bytes
//                                    (a view of the program's memory,
//                                    valid during the call only; so is
//                                    the prompt below)
//     quelmarTakeLine(prompt, kind)  begins the read of a line: the line
//                                    when one was typed ahead, else null;
//                                    a line is a string whose first
//                                    character says how it ended ('T'
//                                    Enter, 'I' Ctrl-C, 'E' Ctrl-D on an
//                                    empty line, 'X' the page is left:
//                                    the end of the input), then the text
//                                    typed; kind is a PromptKind, for the
//                                    line editor
//     quelmarAwaitLine()             a Promise of the line begun, awaited
//                                    with Asyncify
//     quelmarAddHistory(line)        a line for the history
//     quelmarSyncFiles()             persist the working folder now
//     quelmarWorkspace(made)         at each "Command: ": the workspace
//                                    may have changed, and whether the
//                                    command before made a matrix; the
//                                    page asks for the listing
//                                    (quelmar_workspace) when it draws
//     quelmarSessionEnded(status)    main is about to return
//   The prompt is the output after the last line end, held back so that
//   the line editor draws it with the line.
// - The page calls these exports directly (never through ccall while main
//   waits for a line, which would settle only when main ends); none of
//   them waits, so each may be called while main is suspended. Each
//   answers with text that stays valid until the next call of any of them.
//     quelmar_complete(line, cursor, afterUnchangedTab)
//         one Tab press at the current prompt: "C\nCURSOR\nLINE\nLIST",
//         C 1 when the line changed, LIST the listing as readline draws it
//         (empty when nothing is listed); cursor in bytes
//     quelmar_import_target(source)  the NAME.MAT that --import writes
//     quelmar_import(source, force)  --import SOURCE: "STATUS\nREPORT"
//     quelmar_export_csv(source)     --export SOURCE - --format csv:
//                                    "STATUS\nDATA" (the message when
//                                    STATUS is not 0)
//     quelmar_workspace()            the matrices (WorkspaceListingJson),
//                                    "[]" when there is no session
//     quelmar_picture(name)          the SVG picture of the stored matrix
//                                    of that name (MatrixPicture), empty
//                                    when there is none or no session
// - The working folder is the current folder; the page mounts and loads
//   it before main starts. Written files are persisted at the first read
//   after the write, never while a file is being written.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/held_prompt_output.hpp"

namespace quelmar {

class FileSystem;
struct Console;
struct Workspace;
class WriteCounter;

// Output to the page's terminal, its prompts held back for the page's
// line editor, as at the native terminal.
class BrowserOutput : public HeldPromptOutput {
 public:
  ~BrowserOutput() override;

 protected:
  bool Deliver(std::string_view text) override;
};

// Input from the page's line editor, one line at a time, with the
// terminal's rules for Ctrl-C and the end (DecideLine).
class BrowserInput : public std::streambuf {
 public:
  BrowserInput(BrowserOutput& output, std::shared_ptr<WriteCounter> writes);
  ~BrowserInput() override;
  void SetWorkspace(const Workspace* workspace) { workspace_ = workspace; }
  void SetConsole(Console* console) { console_ = console; }

 protected:
  int_type underflow() override;

 private:
  friend struct BrowserBridge;
  BrowserOutput& output_;
  std::shared_ptr<WriteCounter> writes_;
  const Workspace* workspace_ = nullptr;
  Console* console_ = nullptr;
  int kind_ = 0;  // the PromptKind of the prompt being answered
  long long linked_ = 0;  // Workspace::linked at the last "Command: "
  long synced_ = 0;
  bool gone_ = false;
  std::string line_;
};

// The real file system as the page has it: files written under a hidden
// name first (the browser's file system cannot make unnamed ones), every
// change counted for the next persisting.
std::unique_ptr<FileSystem> MakeBrowserFileSystem(std::shared_ptr<WriteCounter>& writes);

// Tells the page that the session is over.
void EndBrowserSession(int status);

}  // namespace quelmar
