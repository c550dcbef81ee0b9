// The entry on Windows, built twice from this file:
//   wolist.exe  a GUI-subsystem program: started from Explorer or the Start
//               menu it opens its windows and no console;
//   wolist.com  a console program (WOLIST_CONSOLE) for the batch mode: typed
//               at a prompt, "wolist convert ..." finds it before wolist.exe,
//               the prompt waits for it, sees its lines and gets its exit
//               status (%ERRORLEVEL%); the Task Scheduler runs it the same way.
// With arguments, both run the batch mode (UTF-8 arguments, UTF-8 output);
// without, the application object, Form1 (its FormCreate), the hidden
// Form2, the message loop, then the release of the global state.
//
// wolist.exe given arguments has no console of its own: its output goes
// where its standard handles were redirected (a file, a pipe), and
// otherwise to the console of the program that started it, when it has one
// (AttachConsole); the prompt does not wait for a GUI program, so there the
// lines come after the next prompt and the exit status is not in
// %ERRORLEVEL%, which is what wolist.com is for.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "program/state.h"
#include "spreadsheet/application.h"
#include "win32/application.h"
#include "win32/main_window.h"
#include "win32/settings_dialog.h"

namespace {

// The console's output code page set to UTF-8 for the batch mode's lines
// while it lives, the one it had before given back after: the console is
// the prompt's, which goes on after this program ends. Does nothing
// without a console.
class Utf8Console {
 public:
  Utf8Console() : saved_(GetConsoleOutputCP()) {
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    std::cout.flush();
    std::cerr.flush();
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT saved_;
};

#ifndef WOLIST_CONSOLE
// Whether a standard handle was redirected to a file or a pipe, which the
// program then writes to as it is.
bool Redirected(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(h);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Gives the batch mode of the GUI program somewhere to write: stdout and
// stderr that were not redirected go to the console of the parent process,
// when it has one; otherwise they stay where they are (nowhere).
void OutputToParentConsole() {
  bool out = Redirected(STD_OUTPUT_HANDLE);
  bool err = Redirected(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
  if (!err && std::freopen("CONOUT$", "w", stderr)) std::cerr.clear();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wolist::xl::RetainFreedMemory();
  std::vector<std::string> args = wolist::ProgramArguments(argc, argv);
  if (!args.empty()) {
#ifndef WOLIST_CONSOLE
    OutputToParentConsole();
#endif
    Utf8Console console;
    return wolist::RunBatch(args, std::cout, std::cerr);
  }

#ifdef WOLIST_CONSOLE
  // Started without arguments from Explorer, wolist.com had a console made
  // for it alone: let it go, the windows need none.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
#endif

  wolist::Boxes boxes;
  wolist::TApplication app;
  wolist::State state(std::make_shared<wolist::xl::ServerFactory>(wolist::xl::Regional::FromLocale()));
  int status = 0;
  {
    wolist::TForm1 form1(state, boxes);
    form1.SetQuitOnClose(true);
    wolist::TForm2 form2(state, boxes, form1.Handle());
    form1.SetForm2(&form2);
    form1.Show();
    status = app.Run();
  }
  state.ReleaseAtExit();
  return status;
}
