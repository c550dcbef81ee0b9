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

void Check(std::string_view doc, const wolist::test::TraceWay& way, TraceMode mode) {
  const wolist::test::XmlTrace oracle = wolist::test::TraceBytes(doc, way, XmlParser::kExpat, mode);
  for (XmlParser parser : {XmlParser::kChoose, XmlParser::kScanner}) {
    const wolist::test::XmlTrace other = wolist::test::TraceBytes(doc, way, parser, mode);
    const Agreement a = wolist::test::Compare(oracle, other);
    if (a == Agreement::kSame) continue;
    if ((a == Agreement::kLines && Ignored("lines")) || (a == Agreement::kSplitText && Ignored("split"))) continue;
    if (wolist::test::MayHaveNonAsciiName(doc)) return;
    std::fprintf(stderr, "\n==== XML PARSERS DISAGREE: %s ====\n(%s against expat, %s, %s)\n",
                 wolist::test::AgreementName(a), wolist::test::ParserName(parser),
                 mode == TraceMode::kPull ? "pull" : "handler", way.Name().c_str());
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

// Every input makes some thirty readers, each with a 64 KiB buffer: with
// AddressSanitizer's default quarantine (256 MB of freed memory held back)
// the process would pass the 512 MB that scripts/fuzz allows. A smaller one
// still catches a use after free within an input. (ASAN_OPTIONS overrides.)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  // Whole buffers, single bytes and one odd piece size taken from the input.
  for (TraceMode mode : {TraceMode::kPull, TraceMode::kHandler})
    for (const wolist::test::TraceWay& way : wolist::test::TraceWays(size, 2 + size % 61, true)) Check(doc, way, mode);
  return 0;
}
