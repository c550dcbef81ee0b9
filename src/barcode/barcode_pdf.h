// "DD.pdf": the barcode sheets drawn with real Code 39 bars, so that they
// print and scan where the barcode font is not installed.
//
// WriteBarcodePdf draws sheets 1 to 3 of the barcode workbook, one landscape
// A4 page per sheet at least, each page titled with its sheet's name. Text
// rows are drawn as text; a barcode row (a row holding cells in the font
// "3 of 9 Barcode") is drawn under the text row above it, each framed value
// "*...*" as vector Code 39 bars with its text under them. Bars never shrink
// below what scanners read (narrow bar 0.19 mm, wide:narrow 3, quiet zone 10
// narrow bars, height 5 mm): a sheet that does not fit one page goes on over
// further pages.
//
// Lower-case letters are encoded as upper case. A value with a character
// outside Code 39 gets no bars: its text is drawn in a framed box and one
// warning names it. A value of blanks only gets nothing.
//
// The file is replaced atomically. The function never throws: a PDF that
// cannot be drawn or written gives written = false and a warning naming the
// file and the cause. It reads the workbook only and touches no other file.
// Needs Qt's GUI module: when the process has no QGuiApplication (batch
// mode), one is made on the "offscreen" platform for the call.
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

// How the core reaches WriteBarcodePdf, which lives on the Qt side.
using BarcodePdfWriter = PdfResult (*)(const xl::Workbook&, const std::string&, const xl::Regional&);

}  // namespace wolist
