// The streaming XML layer: events in order across the pieces a source
// delivers, names by local part, texts joined, and hostile documents refused
// with a message naming the document and line; by both parsers alike.
#include "spreadsheet/formats/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/formats/errors.h"
#include "support/drip_source.h"

namespace wolist::xl {
namespace {

using test::DripSource;

constexpr XmlParser kParsers[] = {XmlParser::kExpat, XmlParser::kScanner};
const char* NameOf(XmlParser p) { return p == XmlParser::kExpat ? "expat" : "scanner"; }

// The events as one line: "<a x=1>", "'text'", "</a>".
std::string Trace(XmlReader& xml) {
  std::string out;
  while (xml.Next() != XmlReader::Event::kDone) {
    switch (xml.event()) {
      case XmlReader::Event::kStart:
        out += "<" + std::string(xml.name());
        for (const auto& a : xml.attributes()) out += " " + std::string(a.name) + "=" + std::string(a.value);
        out += ">";
        break;
      case XmlReader::Event::kEnd:
        out += "</" + std::string(xml.name()) + ">";
        break;
      case XmlReader::Event::kText:
        out += "'" + std::string(xml.text()) + "'";
        break;
      default:
        break;
    }
  }
  return out;
}

const char* kDoc =
    "<?xml version=\"1.0\"?>\n<s:root xmlns:s=\"urn:s\" xmlns:x=\"urn:x\"><s:c x:r=\"A1\" t=\"n\">"
    "12&amp;<![CDATA[<3>]]>&#x4E2D;</s:c><e/><t>long text that spans pieces</t></s:root>";

TEST(XmlReader, EventsAreTheSameWhateverThePiecesAre) {
  const std::string expected =
      "<root><c r=A1 t=n>'12&<3>\xE4\xB8\xAD'</c><e></e><t>'long text that spans pieces'</t></root>";
  for (XmlParser parser : kParsers)
    for (size_t step : {1, 3, 7, 64 * 1024}) {
      DripSource source(kDoc, step);
      XmlReader xml(source, "part 'doc.xml'", nullptr, parser);
      EXPECT_EQ(Trace(xml), expected) << NameOf(parser) << ", pieces of " << step;
    }
}

TEST(XmlReader, NamespacesDepthsAndHelpers) {
  for (XmlParser parser : kParsers) {
  SCOPED_TRACE(NameOf(parser));
  MemorySource source(kDoc);
  XmlReader xml(source, "doc", nullptr, parser);
  ASSERT_EQ(xml.Next(), XmlReader::Event::kStart);
  EXPECT_EQ(xml.ns(), "urn:s");
  EXPECT_EQ(xml.depth(), 1);
  ASSERT_EQ(xml.Next(), XmlReader::Event::kStart);
  EXPECT_EQ(xml.name(), "c");
  EXPECT_EQ(xml.Attr("r").value_or("?"), "A1");
  EXPECT_FALSE(xml.Attr("s").has_value());
  EXPECT_EQ(xml.ReadText(), "12&<3>\xE4\xB8\xAD");
  EXPECT_EQ(xml.event(), XmlReader::Event::kEnd);
  ASSERT_EQ(xml.Next(), XmlReader::Event::kStart);
  xml.Skip();
  EXPECT_EQ(xml.name(), "e");
  EXPECT_EQ(xml.depth(), 2);
  }
}

// A handler that writes what it gets as Trace does, with depths; it throws
// at a start tag named "bad".
class TraceHandler : public XmlHandler {
 public:
  std::string out;
  void Start(std::string_view name, const std::vector<XmlAttribute>& attributes, int depth) override {
    if (name == "bad") throw FormatError("bad element");
    out += "<" + std::string(name) + std::to_string(depth);
    for (const auto& a : attributes) out += " " + std::string(a.name) + "=" + std::string(a.value);
    out += ">";
  }
  void End(int depth) override { out += "</" + std::to_string(depth) + ">"; }
  void Text(std::string_view text, int) override { out += text; }
};

// ReadElement: the events inside the element go to the handler (those
// parsed ahead and those parsed after alike), then the reader goes on at
// the element's end; a handler's failure comes out of ReadElement.
TEST(XmlReader, ReadElementHandsTheInsideToAHandler) {
  std::string doc = "<root><head a=\"1\">h</head><data>";
  for (int i = 0; i < 3000; ++i) doc += "<c r=\"" + std::to_string(i) + "\"><v>1&amp;2</v></c>";
  doc += "</data><tail/></root>";
  std::string inside;
  for (int i = 0; i < 3000; ++i) inside += "<c3 r=" + std::to_string(i) + "><v4>1&2</4></3>";
  for (XmlParser parser : kParsers)
  for (size_t step : {1, 5, 4096, 64 * 1024}) {
    SCOPED_TRACE(NameOf(parser));
    DripSource source(doc, step);
    XmlReader xml(source, "doc", nullptr, parser);
    std::string seen;
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() == XmlReader::Event::kStart && xml.name() == "data") {
        TraceHandler handler;
        xml.ReadElement(handler);
        EXPECT_EQ(handler.out, inside) << "pieces of " << step;
        EXPECT_EQ(xml.event(), XmlReader::Event::kEnd);
        EXPECT_EQ(xml.depth(), 2);
      }
      if (xml.event() != XmlReader::Event::kText) seen += std::string(xml.name()) + ",";  // data: its end alone
    }
    EXPECT_EQ(seen, "root,head,head,data,tail,tail,root,") << "pieces of " << step;
  }
  doc.insert(doc.find("</data>"), "<bad/>");
  for (XmlParser parser : kParsers) {
  DripSource source(doc, 4096);
  XmlReader xml(source, "doc", nullptr, parser);
  TraceHandler handler;
  while (xml.Next() != XmlReader::Event::kDone)
    if (xml.event() == XmlReader::Event::kStart && xml.name() == "data") break;
  EXPECT_THROW(
      {
        try {
          xml.ReadElement(handler);
        } catch (const FormatError& e) {
          EXPECT_STREQ(e.what(), "bad element");
          throw;
        }
      },
      FormatError);
  }
}

TEST(XmlReader, Utf16Documents) {
  std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xE4\xB8\xAD</a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>")) utf16 += std::string{c, '\0'};
  utf16 += "\x2D\x4E";
  for (char c : std::string("</a>")) utf16 += std::string{c, '\0'};
  MemorySource source(utf16);
  XmlReader xml(source, "doc");
  EXPECT_EQ(Trace(xml), "<a>'\xE4\xB8\xAD'</a>");
}

TEST(XmlReader, HostileAndBrokenDocumentsFailWithWhereAndWhy) {
  struct Case {
    std::string doc, message;
  } cases[] = {
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "doc, line 1: the document has a DOCTYPE"},
      {"<a>\n<b></a>", "doc, line 2: not well-formed XML (mismatched tag)"},
      {"<a>&bogus;</a>", "undefined entity"},
      {"", "not well-formed XML (no element found)"},
      {"<a><b>", "no element found"},
      {"<a " + std::string(8u << 20, 'x'), "a tag is longer than 4 MB"},
      {"<a><!-- " + std::string(8u << 20, 'x'), "a tag is longer than 4 MB"},
      {"<a>" + std::string(65u << 20, 'x') + "</a>", "a text is longer than 64 MB"},
      {"<a>x]]>y</a>", "doc, line 1: not well-formed XML (invalid token)"},
      {"<a>\n<!-- x -- y --></a>", "doc, line 2: not well-formed XML (invalid token)"},
      {"<a>\x01</a>", "not well-formed XML (invalid token)"},
      {"<a>\xC3\x28</a>", "not well-formed XML (invalid token)"},
      {"<a>\xEF\xBF\xBE</a>", "not well-formed XML (invalid token)"},
      {"<a>&#0;</a>", "reference to invalid character number"},
      {"<a b='1' b=\"2\"/>", "duplicate attribute"},
      {"<a xmlns:p='u' xmlns:q='u' p:b='1' q:b='2'/>", "duplicate attribute"},
      {"<p:a/>", "unbound prefix"},
      {"<a xmlns:p=''/>", "must not undeclare prefix"},
      {"<a:b:c/>", "not well-formed XML (invalid token)"},
      {"<a/><b/>", "junk after document element"},
      {"<a></a>x", "junk after document element"},
      {"\n<?xml version='1.0'?><a/>", "XML or text declaration not at start of entity"},
      {"<a><![CDATA[x</a>", "unclosed CDATA section"},
      {[] {
         std::string deep;
         for (int i = 0; i < 20000000; ++i) deep += "<a>";
         return deep;
       }(),
       "MB to parse"},
  };
  for (XmlParser parser : kParsers)
    for (const Case& c : cases) {
      MemorySource source(c.doc);
      XmlReader xml(source, "doc", nullptr, parser);
      try {
        Trace(xml);
        ADD_FAILURE() << NameOf(parser) << ": no error for " << c.doc.substr(0, 40);
      } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << NameOf(parser) << ": " << e.what();
      }
    }
}

}  // namespace
}  // namespace wolist::xl
