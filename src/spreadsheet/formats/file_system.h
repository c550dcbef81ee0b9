// The engine's calls to the file system, one implementation per system:
// file_system_posix.cc (Linux) and file_system_win32.cc (Windows). Paths
// are UTF-8 on both. Every failure is a FileError whose message names the
// file and the cause; the messages of both systems are worded alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace wolist::xl {

// Calls `use` with the whole content of the regular file at path, which
// stays valid during the call only. Linux maps the file (the kernel hands
// over its cached pages); Windows reads it, since a byte-range lock of
// another program would fault a mapped read instead of failing it.
// Opening never writes the file nor keeps others from writing it.
void WithFileBytes(const std::string& path, const std::function<void(std::string_view)>& use);

// Tells that a reader is done with these bytes of what WithFileBytes hands
// over. Linux drops the whole pages among them from the mapping (touched
// again, they come back from the file), so that a large workbook's file
// does not stay resident beside the cells read from it; bytes that are not
// part of such a mapping (a copy, a test's buffer, the Windows read) are
// left alone.
void ReleaseFileBytes(std::string_view bytes);

// The whole content of the regular file at path.
std::string ReadWholeFile(const std::string& path);

// WriteFileAtomic (open.h) is defined here too.

}  // namespace wolist::xl
