// The parsers behind XmlReader agree: the scanner (forced, and as kChoose
// picks it) gives every document the events, namespaces, attributes, texts,
// depths and lines that expat gives it, or refuses what expat refuses, in
// both ways of reading (Next() and ReadElement) and whatever the pieces the
// document comes in. Expat is the reference: a parser nobody here wrote. The
// documents are the XML of the shared corpus's workbooks and a table of
// edge cases of the XML grammar. The one difference allowed is a name with a
// byte of 0x80 or above (see MayHaveNonAsciiName).
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/formats/package/zip_package.h"
#include "support/support.h"
#include "support/xml_known_faults.h"
#include "support/xml_trace.h"

namespace wolist::xl {
namespace {

using namespace std::string_view_literals;
using test::Agreement;
using test::TraceMode;

struct Document {
  std::string name;
  std::string bytes;
};

// Hand-written documents, each one line; most are well-formed, many are not.
const struct {
  const char* name;
  std::string_view doc;
} kEdgeDocuments[] = {
    // Line ends: CRLF and a lone CR become LF, in texts and attribute values
    // alike; in attribute values tabs and newlines become spaces too.
    {"CRLF in a text", "<a>x\r\ny\r\n\r\nz</a>"sv},
    {"lone CR in a text", "<a>x\ry\r\rz\r</a>"sv},
    {"CR, then LF in a CDATA section", "<a>x\r<![CDATA[\ny]]>\r</a>"sv},
    {"CRLF over lines", "<a>\r\n<b\r\nc=\"1\"\r\n/>\r\n</a>\r\n"sv},
    {"lone CR over lines", "<a>\r<b\rc=\"1\"\r/>\r\r</a>\r"sv},
    {"CRLF and CR in attribute values", "<a b=\"x\r\ny\" c=\"x\ry\r\" d=\"\r\n\r\"/>"sv},
    {"tabs and newlines in attribute values", "<a b=\"x\ty\nz\" c=\"  two  spaces \" d='\t'/>"sv},
    {"character references in attribute values", "<a b=\"&#9;&#10;&#13;&#32;\" c=\"&#13;&#10;\"/>"sv},
    // References.
    {"&#13; and &#9; in a text", "<a>x&#13;\ny&#13;&#9;z&#xD;&#xA;</a>"sv},
    {"the highest character", "<a b=\"&#x10FFFF;\">&#x10FFFF;&#1114111;&#0065;&#x41;</a>"sv},
    {"&#0;", "<a>&#0;</a>"sv},
    {"&#xD800;", "<a>&#xD800;</a>"sv},
    {"&#xFFFE;", "<a>&#xFFFE;</a>"sv},
    {"&#x110000;", "<a>&#x110000;</a>"sv},
    {"&#1; (XML 1.1's only)", "<a>&#1;</a>"sv},
    {"&#X41; (upper-case X)", "<a>&#X41;</a>"sv},
    {"&#; and &#x;", "<a>&#;&#x;</a>"sv},
    {"the five entities", "<a b=\"&lt;&gt;&amp;&apos;&quot;\">&lt;&gt;&amp;&apos;&quot;</a>"sv},
    {"&#60; in a text and an attribute", "<a b=\"&#60;&#38;\">&#60;&#38;lt;</a>"sv},
    {"an undefined entity", "<a>&nbsp;</a>"sv},
    {"an undefined entity in an attribute", "<a b=\"&nbsp;\"/>"sv},
    {"an entity without ;", "<a>&amp</a>"sv},
    {"a bare &", "<a>x & y</a>"sv},
    {"a bare & in an attribute", "<a b=\"x&y\"/>"sv},
    // CDATA sections.
    {"CDATA with ]] and CRLF", "<a><![CDATA[x]]y]\r\nz]]]>w<![CDATA[]]><![CDATA[<&>]]></a>"sv},
    {"]]> in a text", "<a>x]]>y</a>"sv},
    {"]] in a text", "<a>x]]y]</a>"sv},
    {"CDATA outside the root", "<![CDATA[x]]><a/>"sv},
    // Comments and processing instructions.
    {"comments between texts", "<a>x<!-- c -->y<!---->z<!-- - -->w</a>"sv},
    {"a comment with --", "<a><!-- x -- y --></a>"sv},
    {"a comment ending --->", "<a><!-- x ---></a>"sv},
    {"processing instructions", "<?pi data?><a>x<?x y  z?>y<?empty?></a><?after ?>"sv},
    {"a PI named xml inside", "<a><?xml version=\"1.0\"?></a>"sv},
    {"a PI named XmL", "<a><?XmL x?></a>"sv},
    {"a PI without a target", "<a><? x?></a>"sv},
    // The XML declaration.
    {"version 1.0", "<?xml version=\"1.0\"?><a/>"sv},
    {"version 1.1", "<?xml version=\"1.1\"?><a/>"sv},
    {"version 2.0", "<?xml version=\"2.0\"?><a/>"sv},
    {"version 1.x", "<?xml version=\"1.x\"?><a/>"sv},
    {"no version", "<?xml encoding=\"UTF-8\"?><a/>"sv},
    {"single quotes", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>"sv},
    {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE4\xB8\xAD</a>"sv},
    {"utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE4\xB8\xAD</a>"sv},
    {"utf8", "<?xml version=\"1.0\" encoding=\"utf8\"?><a/>"sv},
    {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9</a>"sv},
    {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>x</a>"sv},
    {"US-ASCII with a byte above 0x7F", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>"sv},
    {"UTF-16 declared, UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"sv},
    {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"Big5\"?><a/>"sv},
    {"an encoding that is no name", "<?xml version=\"1.0\" encoding=\"-x\"?><a/>"sv},
    {"standalone yes", "<?xml version=\"1.0\" standalone=\"yes\"?><a/>"sv},
    {"standalone no", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><a/>"sv},
    {"standalone maybe", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>"sv},
    {"standalone before encoding", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>"sv},
    {"a declaration after a newline", "\n<?xml version=\"1.0\"?><a/>"sv},
    {"a declaration after a space", " <?xml version=\"1.0\"?><a/>"sv},
    {"a declaration after a comment", "<!-- c --><?xml version=\"1.0\"?><a/>"sv},
    {"a declaration inside the root", "<a><?xml version=\"1.0\"?></a>"sv},
    {"a BOM and a declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>"sv},
    {"a BOM alone", "\xEF\xBB\xBF<a>\xC3\xA9</a>"sv},
    {"two BOMs", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>"sv},
    {"a UTF-16LE document", "\xFF\xFE<\0a\0 \0b\0=\0\"\0\xE9\0\"\0>\0-N<\0/\0a\0>\0"sv},
    {"a UTF-16BE document", "\xFE\xFF\0<\0a\0>N-\0<\0/\0a\0>"sv},
    {"whitespace in the declaration", "<?xml  version = \"1.0\"\r\n encoding = \"UTF-8\" ?><a/>"sv},
    {"an upper-case declaration", "<?XML version=\"1.0\"?><a/>"sv},
    // Namespaces.
    {"a default namespace", "<a xmlns=\"urn:d\" b=\"1\"><c/><d xmlns=\"urn:e\"/></a>"sv},
    {"a prefixed namespace", "<p:a xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\"><p:b/><c/></p:a>"sv},
    {"xmlns=\"\" undeclares", "<a xmlns=\"urn:d\"><b xmlns=\"\"><c/></b><c/></a>"sv},
    {"an unbound prefix", "<p:a/>"sv},
    {"an unbound attribute prefix", "<a p:b=\"1\"/>"sv},
    {"a prefix bound to \"\"", "<a xmlns:p=\"\"/>"sv},
    {"the xml prefix", "<a xml:lang=\"en\" xml:space=\"preserve\"><xml:b/></a>"sv},
    {"the xml prefix declared", "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>"sv},
    {"the xml prefix bound elsewhere", "<a xmlns:xml=\"urn:x\"/>"sv},
    {"the xmlns prefix declared", "<a xmlns:xmlns=\"urn:x\"/>"sv},
    {"a prefix bound to the xml namespace", "<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>"sv},
    {"a namespace URI with references", "<a xmlns=\"urn:&amp;&#x4E2D;\"/>"sv},
    {"an end tag with another prefix", "<p:a xmlns:p=\"u\" xmlns:q=\"u\"></q:a>"sv},
    {"an attribute twice", "<a x=\"1\" x=\"2\"/>"sv},
    {"an attribute twice after expansion", "<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:x=\"2\"/>"sv},
    {"one local name in two namespaces", "<a xmlns:p=\"urn:u\" p:x=\"1\" x=\"2\"/>"sv},
    {"xmlns twice", "<a xmlns=\"u\" xmlns=\"v\"/>"sv},
    // Names.
    {"a name with two colons", "<a:b:c xmlns:a=\"urn:a\"/>"sv},
    {"a name ending with a colon", "<a: xmlns:a=\"urn:a\"/>"sv},
    {"a name starting with a digit", "<1a/>"sv},
    {"a name starting with a colon", "<:a/>"sv},
    {"a name starting with a dot", "<.a/>"sv},
    {"a name starting with a hyphen", "<-a/>"sv},
    {"name characters", "<_a.b-c_1 d.e-f_2=\"1\"/>"sv},
    {"a name with a byte above 0x7F", "<\xC3\xA9 \xC3\xA8=\"1\"/>"sv},
    {"an element named xmlns", "<xmlns/>"sv},
    // Characters.
    {"0x01 in a text", "<a>\x01</a>"sv},
    {"0x0B in a text", "<a>\x0B</a>"sv},
    {"0x0C in an attribute", "<a b=\"\x0C\"/>"sv},
    {"0x7F in a text", "<a b=\"\x7F\">\x7F</a>"sv},
    {"0x00 in a text", "<a>\0</a>"sv},
    {"0x85 and U+2028 in a text", "<a>\xC2\x85\xE2\x80\xA8</a>"sv},
    {"a stray byte 0xFF", "<a>\xFF</a>"sv},
    {"a stray continuation byte", "<a>\x80</a>"sv},
    {"a truncated sequence", "<a>\xC3</a>"sv},
    {"a truncated three-byte sequence", "<a>\xE4\xB8</a>"sv},
    {"an overlong slash", "<a>\xC0\xAF</a>"sv},
    {"an overlong three-byte", "<a>\xE0\x80\xAF</a>"sv},
    {"an overlong four-byte", "<a>\xF0\x80\x80\xAF</a>"sv},
    {"a five-byte sequence", "<a>\xF8\x88\x80\x80\x80</a>"sv},
    {"above U+10FFFF", "<a>\xF4\x90\x80\x80</a>"sv},
    {"invalid UTF-8 in an attribute", "<a b=\"\xFF\xC3\"/>"sv},
    {"U+FFFE", "<a>\xEF\xBF\xBE</a>"sv},
    {"U+FFFF", "<a b=\"\xEF\xBF\xBF\"/>"sv},
    {"a surrogate", "<a>\xED\xA0\x80</a>"sv},
    {"a surrogate pair", "<a>\xED\xA0\xBD\xED\xB8\x80</a>"sv},
    {"a character beyond the BMP", "<a b=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</a>"sv},
    // Structure.
    {"text after the root", "<a/>x"sv},
    {"whitespace after the root", "<a/>\n \t\r\n"sv},
    {"a second element after the root", "<a/><b/>"sv},
    {"a comment and a PI after the root", "<a/><!-- c --><?p?>"sv},
    {"text before the root", "x<a/>"sv},
    {"a reference after the root", "<a/>&amp;"sv},
    {"an empty document", ""sv},
    {"a whitespace-only document", " \r\n\t"sv},
    {"a declaration alone", "<?xml version=\"1.0\"?>"sv},
    {"a comment alone", "<!-- c -->"sv},
    {"a mismatched end tag", "<a><b></a></b>"sv},
    {"an end tag alone", "</a>"sv},
    {"a DOCTYPE", "<!DOCTYPE a><a/>"sv},
    {"a DOCTYPE with an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"sv},
    {"spaces in tags", "<a\n\tb = \"1\"\r\n/><a></a >"sv},
    {"a space after <", "< a/>"sv},
    {"a space after </", "<a></ a>"sv},
    {"an attribute without a value", "<a b/>"sv},
    {"an attribute without quotes", "<a b=c/>"sv},
    {"attributes without a space", "<a b=\"1\"c=\"2\"/>"sv},
    {"< in an attribute value", "<a b=\"<\"/>"sv},
    {"> and quotes in attribute values", "<a b=\">'\" c='\"'/>"sv},
    {"an empty attribute value", "<a b=\"\" c=''/>"sv},
    {"whitespace between elements", "<a>\n  <b/>\n  <c> </c>\n</a>"sv},
    {"an empty root", "<a></a>"sv},
    // Unfinished at the end.
    {"an unclosed comment", "<a><!-- x"sv},
    {"an unclosed CDATA section", "<a><![CDATA[x]]"sv},
    {"an unclosed start tag", "<a><b c=\"1\""sv},
    {"an unclosed attribute value", "<a b=\"1"sv},
    {"an unclosed end tag", "<a></a"sv},
    {"an unclosed reference", "<a>&amp"sv},
    {"an unclosed PI", "<a><?p x"sv},
    {"an unclosed root", "<a>text"sv},
    {"an unclosed declaration", "<?xml version=\"1.0\""sv},
};

// Documents too long for one line: depth, width and length beyond what a
// reader's buffer holds.
std::vector<Document> GeneratedDocuments() {
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string attributes = "<a";
  for (int i = 0; i < 5000; ++i) attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  attributes += "/>";
  std::string cells = "<sheetData>";
  for (int i = 0; i < 5000; ++i)
    cells += "<c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c>\r\n";
  cells += "</sheetData>";
  const std::string mixed = repeat("x&amp;y\r\n\xE4\xB8\xAD&#x10FFFF;\r<![CDATA[]]\r\n]]>\t", 8000);
  return {
      {"10,000 levels deep", repeat("<a>", 10000) + "x" + repeat("</a>", 10000)},
      {"10,000 levels, unclosed", repeat("<a>", 10000) + repeat("</a>", 9999)},
      {"a tag with 5,000 attributes", attributes},
      {"a tag with 5,000 attributes twice", attributes.substr(0, attributes.size() - 2) + " a0=\"x\"/>"},
      {"5,000 cells", cells},
      {"a long mixed text", "<a>" + mixed + "</a>"},
      {"a long mixed attribute value",
       "<a b=\"" + repeat("x&amp;y\r\n\xE4\xB8\xAD&#x10FFFF;\r\t&#13;", 2500) + "\"/>"},
      {"a long comment", "<a>x<!--" + repeat("- \r\n\xE4\xB8\xAD", 10000) + "-->y</a>"},
      {"a long PI", "<a>x<?p " + repeat("? \r\n\xE4\xB8\xAD", 10000) + "?>y</a>"},
      {"a long name", "<" + repeat("n", 70000) + "/>"},
      {"a long text, then ]]>", "<a>" + mixed + "]]></a>"},
      {"a long text, unclosed", "<a>" + mixed},
      {"a long CDATA section, unclosed", "<a><![CDATA[" + mixed},
      {"a long comment, unclosed", "<a><!--" + repeat("x", 100000)},
      {"a long start tag, unclosed", "<a>" + attributes.substr(0, attributes.size() - 2)},
  };
}

struct Tally {
  int documents = 0, agreeing = 0, allowed = 0;
  std::vector<int> known = std::vector<int>(std::size(test::kKnownFaults));
  void Print(const char* what) const {
    std::cout << what << ": " << agreeing << " of " << documents << " read alike, " << allowed
              << " others with a name above 0x7F\n";
    for (size_t i = 0; i < known.size(); ++i)
      if (known[i]) std::cout << "  known fault, " << known[i] << " times: " << test::kKnownFaults[i].what << "\n";
  }
};

// Reads `doc` with expat and with the scanner (forced, and through kChoose)
// in both modes and every way of feeding it (test::TraceWays); fails the
// test with both traces for every way they disagree beyond a known fault.
void ExpectAgreement(const std::string& name, std::string_view doc, Tally& tally,
                     const std::vector<test::TraceWay>& ways) {
  ++tally.documents;
  const bool allowed = test::MayHaveNonAsciiName(doc);
  int disagreements = 0, failures = 0;
  for (TraceMode mode : {TraceMode::kPull, TraceMode::kHandler}) {
    for (const test::TraceWay& way : ways) {
      const test::XmlTrace oracle = test::TraceBytes(doc, way, XmlParser::kExpat, mode);
      const test::XmlTrace chosen = test::TraceBytes(doc, way, XmlParser::kChoose, mode);
      const test::XmlTrace forced = test::TraceBytes(doc, way, XmlParser::kScanner, mode);
      const bool choice_agrees = test::Compare(oracle, chosen) == Agreement::kSame;
      for (XmlParser parser : {XmlParser::kChoose, XmlParser::kScanner}) {
        const test::XmlTrace& other = parser == XmlParser::kChoose ? chosen : forced;
        const Agreement a = test::Compare(oracle, other);
        if (a == Agreement::kSame) continue;
        ++disagreements;
        if (allowed) continue;
        if (const test::KnownFault* known =
                test::KnownFaultOf({doc, way, mode, parser, a, oracle, other, choice_agrees})) {
          ++tally.known[known - test::kKnownFaults];
          continue;
        }
        if (++failures > 4) continue;  // enough to tell what differs
        ADD_FAILURE() << name << ": " << test::AgreementName(a) << " (" << test::ParserName(parser) << ", "
                      << (mode == TraceMode::kPull ? "pull" : "handler") << ", " << way.Name()
                      << ")\n  document: \"" << test::EscapeForTrace(doc.substr(0, 400))
                      << (doc.size() > 400 ? "\"..." : "\"") << "\n"
                      << test::DescribeDifference(oracle, "expat", other, test::ParserName(parser));
      }
    }
  }
  if (disagreements == 0)
    ++tally.agreeing;
  else if (allowed)
    ++tally.allowed;
}

void ExpectAgreement(const std::string& name, std::string_view doc, Tally& tally) {
  ExpectAgreement(name, doc, tally, test::TraceWays(doc.size()));
}

// The comparison itself sees what it must: each event's kind, depth,
// namespace, name, attributes in order, text and line, in either mode, and
// a refusal with its message.
TEST(XmlParsersAgree, TracesShowEveryPartOfAnEvent) {
  const std::string doc = "<p:a xmlns:p=\"urn:p\" b=\"1\" c=\"&quot;\">\r\nx<!---->y<p:d/>\n</p:a>";
  EXPECT_EQ(test::TraceBytes(doc, 1, XmlParser::kExpat, TraceMode::kPull).with_lines,
            "S1 {urn:p}a b=\"1\" c=\"\\\"\" @1\nT1 \"\\nxy\" @1\nS2 {urn:p}d @2\nE2 {urn:p}d @2\nT1 \"\\n\" @2\n"
            "E1 {urn:p}a @3\nD\n");
  EXPECT_EQ(test::TraceBytes(doc, test::kWholePiece, XmlParser::kExpat, TraceMode::kHandler).with_lines,
            "S1 {urn:p}a b=\"1\" c=\"\\\"\" @1\nT1 \"\\nxy\"\nS2 {}d\nE2 {}\nT1 \"\\n\"\nE1 {urn:p}a @3\nD\n");
  const test::XmlTrace refused = test::TraceBytes("<a>\n</b>", 64 * 1024, XmlParser::kExpat, TraceMode::kPull);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.events, "ERROR");
  EXPECT_EQ(refused.message, "doc, line 2: not well-formed XML (mismatched tag)");
  EXPECT_TRUE(test::MayHaveNonAsciiName("<a \xC3\xA9=\"1\"/>"));
  EXPECT_TRUE(test::MayHaveNonAsciiName("<?\xC3\xA9?><a/>"));
  EXPECT_FALSE(test::MayHaveNonAsciiName("<?p \xC3\xA9?><a b=\"\xC3\xA9\"><!--\xC3\xA9-->\xC3\xA9</a>"));
}

TEST(XmlParsersAgree, EdgeDocuments) {
  Tally tally;
  for (const auto& d : kEdgeDocuments) ExpectAgreement(d.name, d.doc, tally);
  for (const Document& d : GeneratedDocuments()) ExpectAgreement(d.name, d.bytes, tally);
  tally.Print("edge documents");
}

// The bounds on hostile documents: a tag, the parser's memory. In
// whole buffers only (expat scans an unfinished token again with every
// piece).
TEST(XmlParsersAgree, DocumentsAtTheBounds) {
  auto repeat = [](std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const size_t mb = size_t{1} << 20;
  const std::vector<Document> documents = {
      {"an attribute value of 3.9 MB", "<a b=\"" + std::string(kMaxXmlTag - 4096, 'x') + "\"/>"},
      {"an attribute value of 5 MB", "<a b=\"" + std::string(5 * mb, 'x') + "\"/>"},
      {"a name of 5 MB", "<" + std::string(5 * mb, 'n') + "/>"},
      {"a comment of 5 MB", "<a><!--" + std::string(5 * mb, 'x') + "--></a>"},
      {"a comment of 4 MB and 10 KB", "<a><!--" + std::string(kMaxXmlTag + 10240, 'x') + "--></a>"},
      {"a PI of 5 MB", "<a><?p " + std::string(5 * mb, 'x') + "?></a>"},
      {"an unclosed tag of 9 MB", "<a " + std::string(9 * mb, 'x')},
      {"a CDATA section of 5 MB", "<a><![CDATA[" + std::string(5 * mb, 'x') + "]]></a>"},
      {"a million levels", repeat("<a>", mb) + repeat("</a>", mb)},
      {"100,000 attributes", "<a " + [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "a" + std::to_string(i) + "=\"\" ";
         return s;
       }() + "/>"},
  };
  Tally tally;
  for (const Document& d : documents)
    ExpectAgreement(d.name, d.bytes, tally, {{test::kWholePiece, test::TraceWay::kRaw}});
  tally.Print("documents at the bounds");
}

// Whether bytes look like an XML document: '<' after a byte-order mark and
// blanks (UTF-16 too).
bool LooksLikeXml(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("\xFE\xFF"sv)) return true;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  size_t i = bytes.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && bytes[i] == '<';
}

// Every XML document of the corpus's xlsx/ and other/: the XML parts of
// each zip package (.xlsx, .xlsm, .xlsb, .ods) and each file that is XML
// itself (.fods, Excel 2003 XML, and HTML that may or may not be XML).
std::vector<Document> CorpusDocuments(const std::string& corpus) {
  std::vector<Document> out;
  for (const char* dir : {"xlsx", "other"}) {
    for (const std::string& file : test::DirNames(corpus + "/" + dir)) {
      std::string bytes = test::ReadFile(corpus + "/" + dir + "/" + file);
      if (bytes.starts_with("PK\x03\x04")) {
        try {
          ZipPackage package(bytes);
          for (const std::string& part : package.names()) {
            std::string xml;
            if (package.Read(part, &xml) && LooksLikeXml(xml)) out.push_back({file + " " + part, std::move(xml)});
          }
        } catch (const FormatError& e) {
          std::cout << file << ": " << e.what() << "\n";
        }
      } else if (LooksLikeXml(bytes)) {
        out.push_back({file, std::move(bytes)});
      }
    }
  }
  return out;
}

TEST(XmlParsersAgree, CorpusDocuments) {
  const std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<Document> documents = CorpusDocuments(corpus);
  ASSERT_FALSE(documents.empty());
  Tally tally;
  for (const Document& d : documents) ExpectAgreement(d.name, d.bytes, tally);
  tally.Print("corpus XML documents");
}

}  // namespace
}  // namespace wolist::xl
