/*
 * Asks fontconfig for its sorted list of scalable sans-serif fonts for zh-tw, takes the first that
 * covers the language, or else the head of the list, and makes a regular and a bold cairo face
 * from that one font. The chosen pattern belongs to the sorted set, so the set has to live until
 * both faces are made.
 */
#include "barcode/pdf_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <stdexcept>

namespace wolist {
namespace {

struct PatternRelease {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternRelease>;

struct FontSetRelease {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

bool CoversTraditionalChinese(const FcPattern* font) {
  FcLangSet* langs = nullptr;
  // The language set stays the pattern's and is not freed here. A font that has only another
  // territory's Chinese, such as zh-cn, gives FcLangDifferentTerritory and does not count.
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-tw")) == FcLangEqual;
}

// A cairo face for the font `found` (a pattern that fontconfig resolved),
// emboldened by cairo when `bold`. (cairo shares one face among equal
// patterns, so the emboldening goes into the pattern.)
FontFacePtr FaceFor(FcConfig* config, const FcPattern* request, const FcPattern* found, bool bold) {
  PatternPtr pattern(FcFontRenderPrepare(config, const_cast<FcPattern*>(request), const_cast<FcPattern*>(found)));
  if (!pattern) throw std::runtime_error("fontconfig cannot prepare the font");
  // FcPatternAddBool appends to the values already there, so an earlier one is deleted first;
  // otherwise it would stay in front of the new one.
  FcPatternDel(pattern.get(), FC_EMBOLDEN);
  FcPatternAddBool(pattern.get(), FC_EMBOLDEN, bold ? FcTrue : FcFalse);
  return CheckedFace(cairo_ft_font_face_create_for_pattern(pattern.get()));
}

}  // namespace

PdfTextFace OpenPdfTextFace() {
  FcConfig* config = FcConfigGetCurrent();  // loads the configuration on first use
  if (!config) throw std::runtime_error("fontconfig has no configuration");
  PatternPtr request(FcPatternCreate());
  if (!request) throw std::runtime_error("out of memory");
  FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddString(request.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-tw"));
  FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);
  // FcFontSort expects both substitutions to be done: the configuration's rules first, then
  // defaults for what is still unset.
  FcConfigSubstitute(config, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());

  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off. Trimming drops fonts that add no characters to those before them,
  // which could remove the very font that covers zh-tw alone.
  std::unique_ptr<FcFontSet, FontSetRelease> fonts(FcFontSort(config, request.get(), FcFalse, nullptr, &result));
  if (!fonts || fonts->nfont == 0) throw std::runtime_error("no font is installed");
  const FcPattern* chosen = nullptr;
  for (int i = 0; i < fonts->nfont && !chosen; ++i) {
    if (CoversTraditionalChinese(fonts->fonts[i])) chosen = fonts->fonts[i];
  }
  PdfTextFace text;
  if (!chosen) chosen = fonts->fonts[0];
  FcChar8* family = nullptr;
  if (FcPatternGetString(chosen, FC_FAMILY, 0, &family) == FcResultMatch) text.name = reinterpret_cast<char*>(family);
  text.regular = FaceFor(config, request.get(), chosen, false);
  text.bold = FaceFor(config, request.get(), chosen, true);
  return text;
}

}  // namespace wolist
