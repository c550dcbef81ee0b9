// BIFF8 workbook stream (.xls, Excel 97 and later) -> Workbook.
#pragma once

#include <memory>
#include <string_view>

#include "spreadsheet/workbook.h"

namespace wolist::xl {

// Parses the "Workbook" stream of a compound file. Throws FormatError with
// the cause (truncated record, Excel 5/95 stream, encrypted workbook ...).
std::unique_ptr<Workbook> ReadBiff8(std::string_view workbook_stream);

}  // namespace wolist::xl
