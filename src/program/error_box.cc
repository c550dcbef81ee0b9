/*
 * Message texts and the title are built here byte by byte, without regard to locale; the exception
 * path ends in the same full-stop rule as a plain message.
 */
#include "program/error_box.h"

namespace wolist {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Unsigned comparison puts UTF-8 bytes from 0x80 up above ".", so a message ending in Chinese
  // gets one too, while "!" does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

std::string EscapedErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ErrorBoxText(e.what());
  } catch (...) {
    return ErrorBoxText("Unknown error");
  }
}

std::string ApplicationTitle(std::string_view program_path) {
  size_t slash = program_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // The first character stays as it is (all its bytes when it is not ASCII).
  size_t i = 1;
  while (i < title.size() && (static_cast<unsigned char>(title[i]) & 0xC0) == 0x80) ++i;
  // Only ASCII letters change, leaving multi-byte characters whole.
  for (; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

}  // namespace wolist
