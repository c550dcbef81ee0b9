// The scanner: the parser behind an XmlReader for a document in UTF-8.
//
// Written for the reader's events alone, it tokenizes a document a piece at
// a time without the general machinery a DTD needs (a DOCTYPE is refused
// anyway), several times faster than expat on the parts of a workbook.
// It checks what XML 1.0 and its namespaces ask of a document without a
// DTD, as expat does: names (with at most one colon), tags that match, no
// duplicate attribute (by name and by namespace), the five entities and
// character references that name a character, text and attribute values
// normalised (CR LF and CR to LF; white space in a value to a space), UTF-8
// that is valid and a character XML allows, one root, "]]>" and "--" only
// where they end something, bound prefixes and the reserved ones kept.
// Tests and a fuzz harness hold it to expat's events; the one difference
// left is the characters a name may hold beyond ASCII (XML 1.0's fifth
// edition here, its fourth in expat).
//
// A tag, comment or processing instruction must fit kMaxXmlTag; a text
// comes in pieces of the buffer's size; the element stack and namespace
// bindings together stay within kMaxXmlParserMemory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/formats/xml/xml_events.h"

namespace wolist::xl {

// The document's first bytes: enough of it to hold its XML declaration
// when it starts with one (or all of it, when shorter).
std::string ReadXmlHead(ByteSource& source);

// Whether the scanner reads a document that begins with `head`: it is in
// UTF-8 (no UTF-16 mark or pattern; a declaration, if any, of the plain
// form that names UTF-8 or no encoding), or `encoding` overrides the
// declaration with UTF-8. Every other document goes to expat, which also
// reports a declaration that is not well-formed.
bool ScannerReads(std::string_view head, const char* encoding);

// Parses `head` and then the rest of `source`, as UTF-8 whatever the
// declaration names.
std::unique_ptr<XmlReader::Parser> MakeXmlScanner(ByteSource& source, XmlEvents& events, std::string head);

}  // namespace wolist::xl
