#include "support/support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace wolist::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "wolist-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only directories made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string FixturePath(const std::string& name) { return std::string(WOLIST_FIXTURES_DIR) + "/" + name; }

std::string CorpusDir() {
  fs::path p = fs::path(WOLIST_SOURCE_DIR).parent_path() / "shared" / "corpus";
  return fs::is_directory(p) ? p.string() : std::string();
}

static std::string ReadAllFd(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

CommandResult Run(const std::vector<std::string>& argv, const std::string& cwd) {
  CommandResult r;
  // stdout and stderr go to temporary files: no pipe can fill up and block.
  TempDir io;
  std::string out_path = io.File("out"), err_path = io.File("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    r.err = "cannot start " + argv[0];
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fd = open(out_path.c_str(), O_RDONLY);
  if (fd >= 0) { r.out = ReadAllFd(fd); close(fd); }
  fd = open(err_path.c_str(), O_RDONLY);
  if (fd >= 0) { r.err = ReadAllFd(fd); close(fd); }
  return r;
}

bool HavePythonModule(const std::string& module) {
  return Run({"/usr/bin/python3", "-c", "import " + module}).exit_code == 0;
}

CommandResult RunPython(const std::string& code, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

bool HaveSoffice() { return Run({"sh", "-c", "command -v soffice"}).exit_code == 0; }

std::string SofficeConvert(const std::string& input, const std::string& filter, const std::string& outdir,
                           const std::string& ext) {
  static std::atomic<int> counter{0};
  TempDir profile;
  std::string env = "-env:UserInstallation=file://" + profile.path() + "/p" + std::to_string(counter++);
  CommandResult r = Run({"soffice", env, "--headless", "--norestore", "--convert-to", filter, "--outdir", outdir, input});
  fs::path out = fs::path(outdir) / fs::path(input).stem();
  out += "." + ext;
  if (r.exit_code != 0 || !fs::exists(out)) return "";
  return out.string();
}

}  // namespace wolist::test
