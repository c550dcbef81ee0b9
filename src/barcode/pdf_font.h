// The typeface of the texts in "DD.pdf".
//
// OpenPdfTextFace gives one cairo font face that holds Latin letters, digits
// and the Traditional Chinese characters of the work-order lists, so that a
// text is drawn with cairo_show_text in that face alone and cairo embeds
// the glyphs it uses. On Linux fontconfig chooses it (pdf_font_posix.cc):
// the first font of its sans-serif list for Traditional Chinese (lang zh-tw)
// that covers that language, e.g. WenQuanYi Micro Hei; when none does, its
// best sans-serif face. On Windows (pdf_font_win32.cc) it is the first of
// the Traditional Chinese faces of the windows (FormFontFamilies) that GDI
// has and that holds the sample characters, e.g. Microsoft JhengHei; under
// Wine the fontconfig fonts serve. These units are the only
// platform-specific part of drawing "DD.pdf".
#pragma once

#include <cairo.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace wolist {

struct FontFaceRelease {
  void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
using FontFacePtr = std::unique_ptr<cairo_font_face_t, FontFaceRelease>;

// Takes a face that cairo made; throws std::runtime_error with cairo's cause
// when it is in error.
inline FontFacePtr CheckedFace(cairo_font_face_t* made) {
  FontFacePtr face(made);
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cairo cannot use the font: ") +
                             cairo_status_to_string(cairo_font_face_status(face.get())));
  }
  return face;
}

struct PdfTextFace {
  FontFacePtr regular;
  FontFacePtr bold;          // for titles; the regular face emboldened when the font has no bold
  std::string name;          // the family, for messages
};

// Throws std::runtime_error with the cause when no font can be had at all.
PdfTextFace OpenPdfTextFace();

}  // namespace wolist
