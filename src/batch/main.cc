// The entry of a build without windows (Linux without Qt): the batch mode
// only. On Windows, src/win32/main.cc is the entry.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "spreadsheet/application.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wolist::xl::RetainFreedMemory();
  std::vector<std::string> args = wolist::ProgramArguments(argc, argv);
  if (args.empty()) {
    std::cerr << "error: this build of wolist has no windows; see 'wolist --help'\n";
    return 2;
  }
  return wolist::RunBatch(args, std::cout, std::cerr);
}
