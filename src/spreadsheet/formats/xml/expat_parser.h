// The expat parser behind an XmlReader: for a document in any encoding
// expat reads (UTF-16, ISO-8859-1, US-ASCII, and UTF-8 when asked), with
// expat's memory capped at kMaxXmlParserMemory.
#pragma once

#include <memory>
#include <string>

#include "spreadsheet/formats/xml/xml_events.h"

namespace wolist::xl {

// Parses `head` (the document's first bytes, already read) and then the
// rest of `source`. `encoding`, when given, overrides the document's own
// declaration. Throws XmlSyntaxError when expat cannot start.
std::unique_ptr<XmlReader::Parser> MakeExpatParser(ByteSource& source, XmlEvents& events, std::string head,
                                                   const char* encoding);

}  // namespace wolist::xl
