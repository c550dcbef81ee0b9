// The parsers behind XmlReader against each other: the input read by expat
// (the reference) and by the scanner (through kChoose, and forced), with
// Next() and with ReadElement, in whole buffers and in short pieces. Both
// must give the same trace (tests/support/xml_trace.h) or both refuse; the
// first difference aborts with both traces printed. A difference in lines
// alone, and a text handed out as several kText events, abort with their
// own heading. The one difference allowed: a name with a byte of 0x80 or
// above (expat takes XML 1.0's fourth edition name characters, the scanner
// the fifth's).
//
// WOLIST_XML_FUZZ_IGNORE="lines,split" in the environment goes on past those
// two kinds (to look for others once they are known).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/xml_trace.h"

namespace {

using wolist::test::Agreement;
using wolist::test::TraceMode;
using wolist::xl::XmlParser;

bool Ignored(const char* kind) {
  static const char* ignore = std::getenv("WOLIST_XML_FUZZ_IGNORE");
  return ignore && std::strstr(ignore, kind);
}

void Check(std::string_view doc, size_t piece, TraceMode mode, const char* encoding) {
  const wolist::test::XmlTrace oracle = wolist::test::TraceBytes(doc, piece, XmlParser::kExpat, mode, encoding);
  for (XmlParser parser : {XmlParser::kChoose, XmlParser::kScanner}) {
    const wolist::test::XmlTrace other = wolist::test::TraceBytes(doc, piece, parser, mode, encoding);
    const Agreement a = wolist::test::Compare(oracle, other);
    if (a == Agreement::kSame) continue;
    if ((a == Agreement::kLines && Ignored("lines")) || (a == Agreement::kSplitText && Ignored("split"))) continue;
    if (wolist::test::MayHaveNonAsciiName(doc)) return;
    std::fprintf(stderr, "\n==== XML PARSERS DISAGREE: %s ====\n(%s against expat, %s, pieces of %zu%s)\n",
                 wolist::test::AgreementName(a), wolist::test::ParserName(parser),
                 mode == TraceMode::kPull ? "pull" : "handler", piece, encoding ? ", encoding UTF-8" : "");
    std::fprintf(stderr, "document (%zu bytes): \"%s\"\n", doc.size(),
                 wolist::test::EscapeForTrace(doc.substr(0, 4096)).c_str());
    std::fprintf(stderr, "%s",
                 wolist::test::DescribeDifference(oracle, "expat", other, wolist::test::ParserName(parser)).c_str());
    const bool lines = a != Agreement::kEvents;
    std::fprintf(stderr, "---- expat%s ----\n%.65536s\n", oracle.refused ? (": " + oracle.message).c_str() : "",
                 (lines ? oracle.with_lines : oracle.events).c_str());
    std::fprintf(stderr, "---- %s%s ----\n%.65536s\n", wolist::test::ParserName(parser),
                 other.refused ? (": " + other.message).c_str() : "", (lines ? other.with_lines : other.events).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  // Whole buffers, then short pieces while they stay few (expat scans an
  // unfinished token again with every piece); one odd size from the input.
  const size_t odd = 2 + size % 61;
  for (TraceMode mode : {TraceMode::kPull, TraceMode::kHandler}) {
    Check(doc, 64 * 1024, mode, nullptr);
    for (size_t piece : {size_t{1}, size_t{7}, odd, size_t{4096}})
      if (size / piece <= 4000 && piece < size) Check(doc, piece, mode, nullptr);
  }
  // As the readers hand over a document they know to be UTF-8.
  Check(doc, 64 * 1024, TraceMode::kPull, "UTF-8");
  return 0;
}
