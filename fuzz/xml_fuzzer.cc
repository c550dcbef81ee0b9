// The parsers behind XmlReader against each other: the input read by expat
// (the reference) and by the scanner (through kChoose, and forced), with
// Next() and with ReadElement, in whole buffers and in short pieces. Both
// must give the same trace (tests/support/xml_trace.h) or both refuse; the
// first difference aborts with both traces printed. A difference in lines
// alone, and a text handed out as several kText events, abort with their
// own heading. The one difference allowed: a name with a byte of 0x80 or
// above (expat takes XML 1.0's fourth edition name characters, the scanner
// the fifth's). The disagreements known today
// (tests/support/xml_known_faults.h) pass unless WOLIST_XML_FUZZ_STRICT is
// set.
//
// WOLIST_XML_FUZZ_IGNORE (comma-separated words) goes on past further
// kinds, to look for others: "lines", "split", or words of a refusal's
// message ("unbound prefix").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/xml_known_faults.h"
#include "tests/support/xml_trace.h"

namespace {

using wolist::test::Agreement;
using wolist::test::TraceMode;
using wolist::xl::XmlParser;

// The comma-separated words of WOLIST_XML_FUZZ_IGNORE.
const std::vector<std::string_view>& IgnoredWords() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> out;
    const char* ignore = std::getenv("WOLIST_XML_FUZZ_IGNORE");
    std::string_view rest = ignore ? ignore : "";
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      out.push_back(rest.substr(0, comma));
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return out;
  }();
  return words;
}

bool Ignored(std::string_view word) {
  const std::vector<std::string_view>& words = IgnoredWords();
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether a refusal's message holds one of the ignored words (a known
// fault being fixed: "unbound prefix").
bool IgnoredMessage(const wolist::test::XmlTrace& t) {
  if (!t.refused) return false;
  for (std::string_view word : IgnoredWords())
    if (word.size() > 6 && t.message.find(word) != std::string::npos) return true;
  return false;
}

void Report(std::string_view doc, const wolist::test::TraceWay& way, TraceMode mode, XmlParser parser,
            const char* heading, Agreement a, const wolist::test::XmlTrace& oracle,
            const wolist::test::XmlTrace& other) {
  std::fprintf(stderr, "\n==== XML PARSERS DISAGREE: %s%s ====\n(%s against expat, %s, %s)\n",
               wolist::test::AgreementName(a), heading, wolist::test::ParserName(parser),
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

// Whether to stop on the known faults too (tests/support/xml_known_faults.h).
bool Strict() {
  static const bool strict = std::getenv("WOLIST_XML_FUZZ_STRICT") != nullptr;
  return strict;
}

void Check(std::string_view doc, const wolist::test::TraceWay& way, TraceMode mode) {
  const wolist::test::XmlTrace oracle = wolist::test::TraceBytes(doc, way, XmlParser::kExpat, mode);
  const wolist::test::XmlTrace chosen = wolist::test::TraceBytes(doc, way, XmlParser::kChoose, mode);
  const wolist::test::XmlTrace forced = wolist::test::TraceBytes(doc, way, XmlParser::kScanner, mode);
  const bool choice_agrees = wolist::test::Compare(oracle, chosen) == Agreement::kSame;
  if (choice_agrees && wolist::test::Compare(oracle, forced) == Agreement::kSame) return;
  if (wolist::test::MayHaveNonAsciiName(doc)) return;
  for (XmlParser parser : {XmlParser::kChoose, XmlParser::kScanner}) {
    const wolist::test::XmlTrace& other = parser == XmlParser::kChoose ? chosen : forced;
    const Agreement a = wolist::test::Compare(oracle, other);
    if (a == Agreement::kSame) continue;
    if ((a == Agreement::kLines && Ignored("lines")) || (a == Agreement::kSplitText && Ignored("split")) ||
        IgnoredMessage(oracle) || IgnoredMessage(other))
      continue;
    const wolist::test::KnownFault* known =
        wolist::test::KnownFaultOf({doc, way, mode, parser, a, oracle, other, choice_agrees});
    if (known && !Strict()) continue;
    Report(doc, way, mode, parser, known ? (std::string(" (known: ") + known->what + ")").c_str() : "", a, oracle,
           other);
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
