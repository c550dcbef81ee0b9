// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

namespace wolist::test {

// A fresh directory under /tmp, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The project's checked-in fixtures (tests/fixtures/<name>).
std::string FixturePath(const std::string& name);
// The shared corpus of real-world workbooks, "" when it is absent.
std::string CorpusDir();

struct CommandResult {
  int exit_code = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};
// Runs argv (no shell), optionally in a directory, with stdin closed.
CommandResult Run(const std::vector<std::string>& argv, const std::string& cwd = "");

// /usr/bin/python3 with the module importable (xlrd, xlwt, openpyxl).
bool HavePythonModule(const std::string& module);
// Runs a Python snippet with /usr/bin/python3; extra args go to sys.argv[1:].
CommandResult RunPython(const std::string& code, const std::vector<std::string>& args = {});

// LibreOffice is installed.
bool HaveSoffice();
// soffice --headless --convert-to <filter> --outdir <outdir> <input>, with a
// profile of its own so calls can run side by side. Returns the output path
// ("" on failure).
std::string SofficeConvert(const std::string& input, const std::string& filter,
                           const std::string& outdir, const std::string& ext);

}  // namespace wolist::test
