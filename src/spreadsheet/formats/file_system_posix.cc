// The file calls on Linux: open(2) and mmap(2) for reading, a temporary file,
// fsync(2) and rename(2) for saving.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/formats/file_system.h"
#include "spreadsheet/formats/open.h"

namespace wolist::xl {
namespace {

// A descriptor of the regular file at path; FileError naming the path and
// the cause otherwise.
int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) throw CannotOpen(path, "the file does not exist");
    if (e == EACCES || e == EPERM) throw CannotOpen(path, "permission denied");
    throw CannotOpen(path, std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    throw CannotOpen(path, dir ? "it is a directory, not a file" : "it is not a regular file");
  }
  return fd;
}

[[noreturn]] void SaveError(const std::string& path, int err) {
  throw CannotSave(path, std::strerror(err));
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

namespace {

// The mappings that WithFileBytes is handing over: ReleaseFileBytes drops
// pages of these alone.
std::mutex mappings_mutex;
std::vector<std::string_view> mappings;

}  // namespace

void WithFileBytes(const std::string& path, const std::function<void(std::string_view)>& use) {
  // Workbooks are replaced by rename when saved, never rewritten in place,
  // so the mapping does not change under the reader. Read in order, its
  // pages come in through the kernel's read-ahead as the reader gets there.
  int fd = OpenRegularFile(path);
  struct stat st {};
  ::fstat(fd, &st);
  size_t size = static_cast<size_t>(st.st_size);
  void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) {
    use(ReadWholeFile(path));
    return;
  }
  const std::string_view bytes(static_cast<const char*>(map), size);
  ::madvise(map, size, MADV_SEQUENTIAL);  // a hint: refused is fine
  {
    std::lock_guard<std::mutex> lock(mappings_mutex);
    mappings.push_back(bytes);
  }
  struct Unmap {
    std::string_view bytes;
    ~Unmap() {
      {
        std::lock_guard<std::mutex> lock(mappings_mutex);
        // Found by address: string_view's == would compare the whole file's
        // bytes, bringing back every page the reader had given back.
        mappings.erase(std::find_if(mappings.begin(), mappings.end(),
                                    [&](std::string_view m) { return m.data() == bytes.data(); }));
      }
      ::munmap(const_cast<char*>(bytes.data()), bytes.size());
    }
  } unmap{bytes};
  use(bytes);
}

void ReleaseFileBytes(std::string_view bytes) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t end = begin + bytes.size();
  const uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
  if (first >= last) return;
  std::lock_guard<std::mutex> lock(mappings_mutex);
  for (std::string_view m : mappings) {
    const uintptr_t mb = reinterpret_cast<uintptr_t>(m.data());
    if (begin >= mb && end <= mb + m.size()) {
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
      return;
    }
  }
}

std::string ReadWholeFile(const std::string& path) {
  int fd = OpenRegularFile(path);
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes;
  size_t got = 0;
  try {
    bytes.resize(static_cast<size_t>(st.st_size) + 1);  // + 1: the read that sees the end
  } catch (const std::exception&) {
    ::close(fd);
    throw CannotOpen(path, "the file is too large");
  }
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() * 2);  // the file grew meanwhile
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int e = errno;
      ::close(fd);
      throw CannotOpen(path, std::string("read error: ") + std::strerror(e));
    }
  }
  bytes.resize(got);
  ::close(fd);
  return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  if (path.empty()) throw CannotSave("", "no file name");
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

}  // namespace wolist::xl
