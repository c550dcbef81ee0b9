// The entry of a build without windows: the batch mode only.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "spreadsheet/application.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wolist::xl::RetainFreedMemory();
  if (argc < 2) {
    std::cerr << "error: this build of wolist has no windows; see 'wolist --help'\n";
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  return wolist::RunBatch(args, std::cout, std::cerr);
}
