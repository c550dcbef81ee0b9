// The disagreements between expat and the scanner known today, shared by
// the gtest comparison and the fuzz harness: a difference that one of them
// explains is counted (and printed) there, not failed. Each entry says what
// differs and tells it by what the difference shows. Remove an entry once
// its fault is fixed (the gtest then counts it 0 times).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "xml_trace.h"

namespace wolist::test {

// One way that the parsers were read differently.
struct Difference {
  std::string_view doc;
  TraceWay way;
  TraceMode mode;
  xl::XmlParser parser;
  Agreement agreement;
  const XmlTrace& expat;
  const XmlTrace& other;
  bool choice_agrees;  // kChoose read it as expat did
};

// The first differing event of each trace, lines included.
inline std::pair<std::string, std::string> FirstDifferingEvents(const Difference& d) {
  const auto x = TraceLines(d.expat.with_lines), y = TraceLines(d.other.with_lines);
  const size_t i = FirstDifference(x, y);
  return {i < x.size() ? std::string(x[i]) : "", i < y.size() ? std::string(y[i]) : ""};
}

struct KnownFault {
  const char* what;
  bool (*explains)(const Difference&);
};
inline const KnownFault kKnownFaults[] = {
    {"kScanner on a document kChoose gives expat (another encoding or version): the scanner reads UTF-8 XML 1.0 "
     "alone",
     [](const Difference& d) { return d.parser == xl::XmlParser::kScanner && d.choice_agrees; }},
    {"an attribute with an unbound prefix (<a p:b=\"1\"/>): the scanner takes it, expat refuses it",
     [](const Difference& d) {
       return d.agreement == Agreement::kEvents && d.expat.refused && !d.other.refused &&
              d.expat.message.find("unbound prefix") != std::string::npos;
     }},
    {"the encoding given as UTF-8, a declaration's encoding that is no name (encoding=\"-x\", or not UTF-8): the "
     "scanner takes it, expat refuses it",
     [](const Difference& d) {
       if (d.agreement != Agreement::kEvents || d.way.source == TraceWay::kRaw || !d.expat.refused ||
           d.other.refused)
         return false;
       if (d.expat.message.find("XML declaration not well-formed") != std::string::npos) return true;
       const std::string_view declaration = d.doc.substr(0, d.doc.find("?>"));
       const bool non_ascii = std::any_of(declaration.begin(), declaration.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
       return d.doc.starts_with("<?xml") && non_ascii && d.expat.message.find("invalid token") != std::string::npos;
     }},
    {"a tag, comment or PI of 4 to 8 MB: expat refuses it (\"a tag is longer than 4 MB\"), the scanner takes it",
     [](const Difference& d) {
       return d.agreement == Agreement::kEvents && d.expat.refused && !d.other.refused &&
              d.expat.message.find("a tag is longer than") != std::string::npos;
     }},
    {"a million levels of <a>: expat passes its 64 MB, the scanner takes them",
     [](const Difference& d) {
       return d.agreement == Agreement::kEvents && d.expat.refused && !d.other.refused &&
              d.expat.message.find("needs more than") != std::string::npos;
     }},
    {"a CRLF in the prolog cut by a piece between CR and LF (<!---->\\r|\\n<a/>): the scanner counts two lines",
     [](const Difference& d) {
       return d.agreement == Agreement::kLines && d.way.piece < kWholePiece &&
              d.doc.find("\r\n") != std::string_view::npos;
     }},
    {"an empty element's end (<a\\n/>): expat gives the line of its '/>', the scanner that of its '<'",
     [](const Difference& d) {
       if (d.agreement != Agreement::kLines) return false;
       const auto x = TraceLines(d.expat.with_lines);
       const size_t i = FirstDifference(x, TraceLines(d.other.with_lines));
       if (i == 0 || i >= x.size() || !x[i].starts_with("E")) return false;
       const std::string start = "S" + std::string(x[i].substr(1, x[i].rfind(" @") - 1)) + " ";
       return x[i - 1].starts_with(start);  // its start right before it
     }},
    {"after ReadElement, line() is 0 when the element's end came through the handler (either parser)",
     [](const Difference& d) {
       const auto [x, y] = FirstDifferingEvents(d);
       return d.agreement == Agreement::kLines && d.mode == TraceMode::kHandler &&
              (x.ends_with(" @0") || y.ends_with(" @0"));
     }},
};

// The known fault that explains `d`, nullptr when none does.
inline const KnownFault* KnownFaultOf(const Difference& d) {
  for (const KnownFault& f : kKnownFaults)
    if (f.explains(d)) return &f;
  return nullptr;
}

}  // namespace wolist::test
