/*
 * Picks the detail by cause: an empty path first, then a FileError's own text, otherwise the path
 * and cause through CannotOpen.
 */
#include "program/user_port.h"

#include "spreadsheet/formats/open.h"

namespace wolist {

std::string OpenFailureDetail(const std::string& what, const std::string& path, const std::exception& error) {
  if (path.empty()) return "No file has been chosen for " + what + ": choose it in the settings (設定)";
  if (dynamic_cast<const xl::FileError*>(&error)) return error.what();
  return xl::CannotOpen(path, error.what()).what();
}

}  // namespace wolist
