// The entry: with arguments, the batch mode (no window system needed);
// without, the application object, Form1 (its FormCreate), the hidden Form2,
// the message loop, then the release of the global state.
#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "qt/settings_dialog.h"
#include "batch/batch.h"
#include "qt/application.h"
#include "program/state.h"
#include "qt/main_window.h"
#include "spreadsheet/application.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wolist::xl::RetainFreedMemory();
  if (argc > 1) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return wolist::RunBatch(args, std::cout, std::cerr);
  }

  wolist::Boxes boxes;
  wolist::TApplication app(argc, argv, boxes);
  wolist::State state(std::make_shared<wolist::xl::ServerFactory>(wolist::xl::Regional::FromLocale()));
  int status;
  {
    wolist::TForm1 form1(state, boxes);
    wolist::TForm2 form2(state, boxes);
    form1.SetForm2(&form2);
    form1.show();
    status = app.exec();
  }
  state.ReleaseAtExit();
  return status;
}
