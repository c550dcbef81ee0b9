// The rules of the application's error box, shared by every face.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace wolist {

// The error box's text: the message with "." appended when it is not empty
// and its last character sorts above ".".
std::string ErrorBoxText(std::string_view message);

// The error box's text for an error that escaped a handler: its message
// (what() of a std::exception, "Unknown error" otherwise) by the rule above.
std::string EscapedErrorText(std::exception_ptr error);

// The application's title: the program file's name (without its folders) cut
// at its first ".", every letter after the first in lower case
// ("WOLIST.EXE" -> "Wolist", "wolist" -> "wolist").
std::string ApplicationTitle(std::string_view program_path);

}  // namespace wolist
