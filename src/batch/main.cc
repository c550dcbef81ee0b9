// The entry of a build without windows: the batch mode only.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "spreadsheet/text_win32.h"
#endif

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "spreadsheet/application.h"

namespace {

// The arguments after the program name, as UTF-8. Windows hands main() the
// arguments in the ANSI code page, which cannot hold every file name; the
// wide command line can.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  std::vector<std::string> args;
  int n = 0;
  if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) args.push_back(wolist::xl::Utf8FromUtf16(wargv[i]));
    LocalFree(wargv);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
#ifdef _WIN32
  // The program writes UTF-8; a console shows it as such.
  SetConsoleOutputCP(CP_UTF8);
#endif
  wolist::xl::RetainFreedMemory();
  std::vector<std::string> args = Arguments(argc, argv);
  if (args.empty()) {
    std::cerr << "error: this build of wolist has no windows; see 'wolist --help'\n";
    return 2;
  }
  return wolist::RunBatch(args, std::cout, std::cerr);
}
