// Recognising and reading workbook files. Saving lives in save.cc.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "spreadsheet/formats/biff8_reader.h"
#include "spreadsheet/formats/cfb_reader.h"
#include "spreadsheet/formats/open.h"
#include "spreadsheet/formats/xlsx_reader.h"

namespace wolist::xl {
namespace {

constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipSignature("PK\x03\x04", 4);

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

uint16_t U16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

// A stream that starts with a BIFF BOF record outside any compound file:
// BIFF2-4 files are bare streams; so, rarely, are BIFF5/8 ones.
FileKind SniffBareBiff(std::string_view bytes) {
  if (bytes.size() < 8) return FileKind::kUnknown;
  uint16_t id = U16(bytes, 0), len = U16(bytes, 2);
  if (len < 4 || len > 20) return FileKind::kUnknown;
  if (id == 0x0009 || id == 0x0209 || id == 0x0409) return FileKind::kBiffOld;
  if (id == 0x0809) return FileKind::kXls;
  return FileKind::kUnknown;
}

FileKind ClassifyCompound(const CfbReader& cfb) {
  bool book = false, encrypted = false;
  for (const std::string& name : cfb.RootStreamNames()) {
    std::string lower;
    for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "workbook" || lower == "book") book = true;
    if (lower == "encryptedpackage") encrypted = true;
  }
  if (book) return FileKind::kXls;
  if (encrypted) return FileKind::kEncryptedOoxml;
  return FileKind::kCompoundOther;
}

std::unique_ptr<Workbook> ReadCompound(std::string_view bytes) {
  CfbReader cfb(bytes);
  std::string storage;
  // Excel 97 and later name the stream "Workbook"; Excel 5/95 named it
  // "Book", which a few later writers still use for BIFF8, so its BOF
  // decides.
  if (std::optional<std::string_view> stream = cfb.ViewRootStream("Workbook", &storage)) return ReadBiff8(*stream);
  if (ClassifyCompound(cfb) == FileKind::kEncryptedOoxml) throw FormatError("the workbook is password-protected");
  if (std::optional<std::string_view> stream = cfb.ViewRootStream("Book", &storage)) return ReadBiff8(*stream);
  throw FormatError("not a workbook: the compound file holds no workbook stream");
}

std::string OpenError(const std::string& path, const std::string& cause) {
  return "Cannot open '" + path + "': " + cause;
}

// A descriptor of the regular file at path; FileError naming the path and
// the cause otherwise.
int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) throw FileError(OpenError(path, "the file does not exist"));
    if (e == EACCES || e == EPERM) throw FileError(OpenError(path, "permission denied"));
    throw FileError(OpenError(path, std::strerror(e)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    throw FileError(OpenError(path, dir ? "it is a directory, not a file" : "it is not a regular file"));
  }
  return fd;
}

}  // namespace

FileKind SniffFileKind(std::string_view bytes) {
  if (StartsWith(bytes, kOleSignature)) {
    // With the whole image at hand the directory tells what the container
    // holds; a damaged or partial one is left to the reader to report.
    try {
      return ClassifyCompound(CfbReader(bytes));
    } catch (const FormatError&) {
      return FileKind::kXls;
    }
  }
  if (StartsWith(bytes, kZipSignature)) return FileKind::kXlsx;
  return SniffBareBiff(bytes);
}

std::unique_ptr<Workbook> ReadWorkbookBytes(std::string_view bytes, const std::string& name) {
  try {
    if (bytes.empty()) throw FormatError("the file is empty");
    if (StartsWith(bytes, kOleSignature)) return ReadCompound(bytes);
    if (StartsWith(bytes, kZipSignature)) return ReadXlsx(bytes);
    switch (SniffBareBiff(bytes)) {
      case FileKind::kBiffOld:
      case FileKind::kXls:
        return ReadBiff8(bytes);  // reports the old formats by their BOF
      default:
        break;
    }
    throw FormatError("the file is not a workbook (neither .xls nor .xlsx)");
  } catch (const FormatError& e) {
    throw FileError(OpenError(name, e.what()));
  } catch (const std::bad_alloc&) {
    throw FileError(OpenError(name, "not enough memory to read it"));
  }
}

std::unique_ptr<Workbook> ReadWorkbookFile(const std::string& path) {
  // The file is mapped rather than copied: the kernel hands over its cached
  // pages, which saves a copy and, for large files, most of the time.
  // Workbooks are replaced by rename when saved, never rewritten in place,
  // so the mapping does not change under the reader.
  int fd = OpenRegularFile(path);
  struct stat st {};
  ::fstat(fd, &st);
  size_t size = static_cast<size_t>(st.st_size);
  void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  std::unique_ptr<Workbook> wb;
  if (map == MAP_FAILED) {
    wb = ReadWorkbookBytes(FileIo().Read(path), path);
  } else {
    struct Unmap {
      void* p;
      size_t n;
      ~Unmap() { ::munmap(p, n); }
    } unmap{map, size};
    wb = ReadWorkbookBytes(std::string_view(static_cast<const char*>(map), size), path);
  }
  wb->path = path;
  return wb;
}

std::string FileIo::Read(const std::string& path) {
  int fd = OpenRegularFile(path);
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes;
  size_t got = 0;
  try {
    bytes.resize(static_cast<size_t>(st.st_size) + 1);  // + 1: the read that sees the end
  } catch (const std::exception&) {
    ::close(fd);
    throw FileError(OpenError(path, "the file is too large"));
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
      throw FileError(OpenError(path, std::string("read error: ") + std::strerror(e)));
    }
  }
  bytes.resize(got);
  ::close(fd);
  return bytes;
}

}  // namespace wolist::xl
