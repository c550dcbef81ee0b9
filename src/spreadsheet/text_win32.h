// Windows only: the program keeps texts and paths in UTF-8; the system's
// wide calls take UTF-16. These convert at that border and word the
// system's error codes for messages.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace wolist::xl {

// UTF-8 -> UTF-16 for the wide calls; invalid bytes become U+FFFD.
std::wstring Utf16FromUtf8(std::string_view utf8);

// UTF-16 from the system -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view utf16);

// The system's text for a GetLastError() code, in English where the system
// has it, followed by the code: "Access is denied. (error 5)".
std::string SystemErrorText(unsigned long code);

}  // namespace wolist::xl

#endif  // _WIN32
