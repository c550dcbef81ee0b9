// "DD.pdf": the barcode sheets drawn with real Code 39 bars, so that they
// print and scan where the barcode font is not installed.
//
// WriteBarcodePdf draws sheets 1 to 3 of the barcode workbook on landscape
// A4 pages (10 mm margins), each sheet from a new page titled with the
// sheet's name and, when it takes more than one, "n/m". A record is a text
// row with the barcode row under it (a row holding cells in the font
// "3 of 9 Barcode"); either may be missing. Each record is one block: its
// columns side by side, each value of the barcode row as vector Code 39 bars
// under the value of the text row, with its text under the bars. The
// columns line up from record to record as a table; the first column stands
// at the left margin and a record's columns that do not fit beside it go on
// in further lines indented to its right, so that they cannot be taken for
// the next record. A thin rule separates the records. Bars never shrink
// below what scanners read (narrow bar 0.25 mm, 0.19 mm at least when a
// symbol must fit the page width; wide:narrow 3; quiet zones of 10 narrow
// bars; height 8 mm): a sheet that does not fit one page goes on over
// further pages, and a record is not split when it fits a page. So the PDF
// may take more pages than the workbook prints on.
//
// Lower-case letters are encoded as upper case. A value that Code 39 cannot
// carry (a character outside it, or too long for the page) gets no bars:
// its text is drawn in a framed box, and one warning names up to three such
// values with their sheet and cell and counts the rest. A value of blanks
// only gets nothing. The texts are drawn in one embedded face that holds the
// Chinese characters (see pdf_font.h); a character that face lacks draws
// as an empty box and is named in a warning.
//
// The file is replaced atomically. The function never throws: a PDF that
// cannot be drawn or written gives written = false and a single warning
// naming the file and the cause. It reads the workbook only and touches no
// other file.
#pragma once

#include <string>
#include <vector>

#include "spreadsheet/regional.h"
#include "spreadsheet/workbook.h"

namespace wolist {

struct PdfResult {
  bool written = false;
  std::vector<std::string> warnings;  // one line each, without a "warning: " prefix
};

// `regional` formats dates and numbers of the text rows as the workbook's
// cells show them.
PdfResult WriteBarcodePdf(const xl::Workbook& dd, const std::string& pdf_path,
                          const xl::Regional& regional = xl::Regional());

}  // namespace wolist
