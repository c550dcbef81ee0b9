// The disagreements between expat and the scanner known today, shared by
// the gtest comparison and the fuzz harness: a difference that one of them
// explains is counted (and printed) there, not failed. Each entry says what
// differs and tells it by what the difference shows. Remove an entry once
// its fault is fixed (the gtest then counts it 0 times).
#pragma once

#include <string>
#include <string_view>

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

struct KnownFault {
  const char* what;
  bool (*explains)(const Difference&);
};
inline const KnownFault kKnownFaults[] = {
    {"kScanner on a document kChoose gives expat (another encoding or version): the scanner reads UTF-8 XML 1.0 "
     "alone",
     [](const Difference& d) { return d.parser == xl::XmlParser::kScanner && d.choice_agrees; }},
    {"a million levels of <a>: expat passes its 64 MB, the scanner takes them (its cap falls deeper)",
     [](const Difference& d) {
       return d.agreement == Agreement::kEvents && d.expat.refused && !d.other.refused &&
              d.expat.message.find("needs more than") != std::string::npos;
     }},
    {"a comment or PI just past 4 MB (4 MB and 10 KB): expat counts the bytes since its last event a piece at a "
     "time and takes it, the scanner refuses it (\"a tag is longer than 4 MB\")",
     [](const Difference& d) {
       return d.agreement == Agreement::kEvents && !d.expat.refused && d.other.refused &&
              d.other.message.find("a tag is longer than") != std::string::npos;
     }},
};

// The known fault that explains `d`, nullptr when none does.
inline const KnownFault* KnownFaultOf(const Difference& d) {
  for (const KnownFault& f : kKnownFaults)
    if (f.explains(d)) return &f;
  return nullptr;
}

}  // namespace wolist::test
