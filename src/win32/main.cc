// The entry on Windows: with arguments, the batch mode (UTF-8 arguments,
// output on the console); without, the application object, Form1 (its
// FormCreate), the hidden Form2, the message loop, then the release of the
// global state. wolist.exe is a console program, so that the batch mode's
// stdout and stderr work from cmd.exe and in pipes; started without
// arguments from Explorer, where the console was made for it alone, it lets
// that console go.
#include <windows.h>

#include <clocale>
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

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wolist::xl::RetainFreedMemory();
  std::vector<std::string> args = wolist::ProgramArguments(argc, argv);
  if (!args.empty()) {
    SetConsoleOutputCP(CP_UTF8);
    return wolist::RunBatch(args, std::cout, std::cerr);
  }

  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();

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
