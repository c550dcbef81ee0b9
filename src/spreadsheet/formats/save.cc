// Saving: the .xls file image and the atomic replacement of the target file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/formats/biff8_writer.h"
#include "spreadsheet/formats/cfb_writer.h"
#include "spreadsheet/formats/open.h"

namespace wolist::xl {
namespace {

[[noreturn]] void SaveError(const std::string& path, int err) {
  throw FileError("Cannot save '" + path + "': " + std::strerror(err));
}

// Closes a descriptor and removes a temporary file unless released.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor; returns 0 or the error.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  void Release() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::string WriteWorkbookBytes(const Workbook& wb) {
  std::vector<std::pair<std::string, std::string>> streams;
  streams.emplace_back("Workbook", WriteBiff8(wb));  // moved, not copied: see WriteCfb
  return WriteCfb(std::move(streams));
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  if (path.empty()) throw FileError("Cannot save '': no file name");
  // A symbolic link stays a link: the file it points to is replaced.
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) SaveError(path, errno);
    target = resolved;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  // The new file keeps the old one's permissions; a new file gets the usual ones.
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  std::string tmpl = (dir == "/" ? "" : dir) + "/." + base + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) SaveError(path, errno);
  TempFile tmp(fd, tmpl);
  if (::fchmod(fd, mode) != 0) SaveError(path, errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      SaveError(path, errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) SaveError(path, errno);
  if (int err = tmp.Close(); err != 0) SaveError(path, err);
  if (::rename(tmp.path().c_str(), target.c_str()) != 0) SaveError(path, errno);
  tmp.Release();
  // Make the rename itself durable; the file is already in place, so a
  // failure here changes nothing the user could act on.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void FileIo::WriteAtomic(const std::string& path, std::string_view bytes) { WriteFileAtomic(path, bytes); }

}  // namespace wolist::xl
