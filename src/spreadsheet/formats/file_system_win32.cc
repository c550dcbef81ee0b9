// The file calls on Windows: UTF-8 paths turned into UTF-16 for the wide
// calls; a plain read for reading; a temporary file, FlushFileBuffers and
// MoveFileExW for saving.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "spreadsheet/formats/file_system.h"
#include "spreadsheet/formats/open.h"
#include "spreadsheet/text_win32.h"

namespace wolist::xl {
namespace {

bool IsInUse(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// Closes a handle at the end of a scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes the handle; false when the system reports a failure.
  bool Close() {
    bool ok = true;
    if (h_ != INVALID_HANDLE_VALUE) ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// An open handle to the regular file at path, for reading, that leaves
// others free to read, write, rename or delete it meanwhile (Excel keeps its
// files open). FileError naming the path and the cause otherwise.
HANDLE OpenRegularFile(const std::string& path) {
  std::wstring wpath = Utf16FromUtf8(path);
  HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    DWORD attrs = GetFileAttributesW(wpath.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      throw CannotOpen(path, "it is a directory, not a file");
    }
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
        err == ERROR_BAD_NETPATH) {
      throw CannotOpen(path, "the file does not exist");
    }
    if (err == ERROR_ACCESS_DENIED) throw CannotOpen(path, "permission denied");
    if (IsInUse(err)) throw CannotOpen(path, InUseCause(path));
    throw CannotOpen(path, SystemErrorText(err));
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw CannotOpen(path, "it is not a regular file");
  }
  return h;
}

// A name for the temporary file beside the target, unique in this process
// and, with the process id and the tick count, against other processes.
std::wstring TempName(const std::wstring& dir, const std::wstring& base, int attempt) {
  static std::atomic<unsigned> counter{0};
  unsigned long long stamp = GetTickCount64();
  return dir + L"." + base + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(stamp) +
         L"-" + std::to_wstring(counter++) + L"-" + std::to_wstring(attempt);
}

// Removes the temporary file unless released.
class TempFile {
 public:
  explicit TempFile(std::wstring path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::wstring& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::wstring path_;
};

}  // namespace

void WithFileBytes(const std::string& path, const std::function<void(std::string_view)>& use) {
  use(ReadWholeFile(path));
}

void ReleaseFileBytes(std::string_view) {}  // the bytes are a copy, freed with it

std::string ReadWholeFile(const std::string& path) {
  Handle h(OpenRegularFile(path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size)) throw CannotOpen(path, SystemErrorText(GetLastError()));
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size.QuadPart) + 1);  // + 1: the read that sees the end
  } catch (const std::exception&) {
    throw CannotOpen(path, "the file is too large");
  }
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() * 2);  // the file grew meanwhile
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 26));
    DWORD n = 0;
    if (!ReadFile(h.get(), bytes.data() + got, want, &n, nullptr)) {
      DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      throw CannotOpen(path, IsInUse(err) ? InUseCause(path) : "read error: " + SystemErrorText(err));
    }
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  if (path.empty()) throw CannotSave("", "no file name");
  std::wstring target = Utf16FromUtf8(path);
  size_t sep = target.find_last_of(L"\\/");
  std::wstring dir = sep == std::wstring::npos ? L"" : target.substr(0, sep + 1);
  std::wstring base = sep == std::wstring::npos ? target : target.substr(sep + 1);
  DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    throw CannotSave(path, "it is a directory, not a file");
  }
  // Windows refuses to replace a read-only file; asked first, the refusal
  // is the same everywhere (Wine would replace it).
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
    throw CannotSave(path, "the file is read-only");
  }

  // The temporary file beside the target, so that the move below is a rename
  // within one volume.
  HANDLE created = INVALID_HANDLE_VALUE;
  std::wstring tmp_path;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    tmp_path = TempName(dir, base, attempt);
    created = CreateFileW(tmp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) break;
    DWORD err = GetLastError();
    if ((err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
    if (err == ERROR_PATH_NOT_FOUND) throw CannotSave(path, "the folder does not exist");
    if (err == ERROR_ACCESS_DENIED) throw CannotSave(path, "permission denied (the folder cannot be written)");
    throw CannotSave(path, SystemErrorText(err));
  }
  TempFile tmp(tmp_path);
  Handle h(created);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(left, 1u << 26));
    if (!WriteFile(h.get(), p, want, &n, nullptr)) throw CannotSave(path, SystemErrorText(GetLastError()));
    p += n;
    left -= n;
  }
  if (!FlushFileBuffers(h.get())) throw CannotSave(path, SystemErrorText(GetLastError()));
  if (!h.Close()) throw CannotSave(path, SystemErrorText(GetLastError()));

  // One rename puts the new file in place or leaves the old one as it was.
  // ReplaceFileW is not used: when it fails after removing the old file
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT without a backup name) the target is
  // gone.
  if (!MoveFileExW(tmp.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    if (IsInUse(err) || err == ERROR_ACCESS_DENIED) {
      // The folder took the temporary file and the target is not read-only,
      // so the refusal comes from another program holding it open (Excel).
      throw CannotSave(path, InUseCause(path));
    }
    throw CannotSave(path, SystemErrorText(err));
  }
  tmp.Release();
}

}  // namespace wolist::xl
