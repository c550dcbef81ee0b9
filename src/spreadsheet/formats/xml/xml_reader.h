// XmlReader: the one streaming XML layer of the readers (.xlsx parts,
// OpenDocument, Excel 2003 XML).
//
// A pull reader: the document is fed to the parser a piece at a time as the
// source delivers it (a zip part while it inflates, a file image in
// memory), and the reader hands out its start tags, end tags and texts in
// order. Memory follows the current piece, never the document: no DOM, no
// copy of a whole part. Names are matched by their local part (a prefix or
// namespace never matters to a caller that does not ask for it).
//
// Two parsers stand behind it (XmlParser): a document in UTF-8, which every
// workbook part is, is read by the scanner (xml_scanner.h), written for
// this layer's events and several times faster than a general parser;
// expat reads the other encodings. Both check well-formedness and
// namespaces alike, and tests hold them to the same events.
//
// Hostile input is bounded: a DOCTYPE is refused (so no entity beyond XML's
// five predefined ones and character references is ever defined, and nothing
// external is loaded); one text may hold at most kMaxXmlText bytes; one tag
// (or comment, or processing instruction) at most kMaxXmlTag bytes; the
// parser's own memory is capped at kMaxXmlParserMemory. Every failure is a
// FormatError naming the document and the line: "part
// 'xl/worksheets/sheet1.xml', line 3: not well-formed XML (mismatched tag)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wolist::xl {

constexpr size_t kMaxXmlText = size_t{64} << 20;
constexpr size_t kMaxXmlTag = size_t{4} << 20;
constexpr size_t kMaxXmlParserMemory = size_t{64} << 20;

// Where a document's bytes come from, in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 at the end. May throw FormatError.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

// A document already in memory. What has been read is given back every
// few megabytes (ReleaseFileBytes): a document that is a file's mapping
// (a flat .fods, an Excel 2003 XML Spreadsheet) does not stay resident
// beside the cells read from it.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::string_view bytes_;
  size_t read_ = 0, released_ = 0;
};

// An attribute: its local name and its value, unescaped.
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// Takes the events inside one element as the parser meets them
// (XmlReader::ReadElement), for a hot loop such as a sheet's cells: no event
// is queued or copied. Depths are those of XmlReader::depth(). A text may
// come in several calls in a row (as the parser meets its pieces); the
// caller joins them. The views last for the call only. A handler may throw
// (FormatError, XmlHandlerError): ReadElement then throws it, once the
// parser has stopped.
class XmlEvents;

// What a handler throws to fail where the parser has reached: ReadElement
// reports it as XmlReader::Fail does, "<what>, line N: <message>".
struct XmlHandlerError {
  std::string message;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view local_name, const std::vector<XmlAttribute>& attributes, int depth) = 0;
  virtual void End(int depth) = 0;
  virtual void Text(std::string_view text, int depth) = 0;
};

// The parser behind an XmlReader. kChoose takes the scanner for a document
// in UTF-8 (what every workbook part is) and expat for any other encoding;
// the others force one (to compare the two).
enum class XmlParser : uint8_t { kChoose, kExpat, kScanner };

class XmlReader {
 public:
  enum class Event : uint8_t { kStart, kEnd, kText, kDone };
  using Attribute = XmlAttribute;

  // `what` names the document in messages ("part 'xl/workbook.xml'").
  // `encoding`, when given, overrides the document's own declaration (for a
  // document already converted to UTF-8); expat itself reads UTF-8, UTF-16,
  // ISO-8859-1 and US-ASCII.
  XmlReader(ByteSource& source, std::string what, const char* encoding = nullptr,
            XmlParser parser = XmlParser::kChoose);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Moves to the next event. An empty element (<a/>) gives kStart then kEnd.
  // Adjacent character data (text, CDATA, references) comes as one kText.
  // After kDone every call returns kDone.
  Event Next();

  Event event() const { return event_; }
  // kStart, kEnd: the element's local name and namespace URI ("" without).
  std::string_view name() const;
  std::string_view ns() const;
  // kStart: the element's attributes (local names, values unescaped).
  const std::vector<Attribute>& attributes() const { return attributes_; }
  std::optional<std::string_view> Attr(std::string_view local_name) const;
  // kText: the text.
  std::string_view text() const;
  // The depth of the current element: 1 for the root's kStart and kEnd, the
  // enclosing element's depth for a kText.
  int depth() const { return depth_; }
  // The line of the current event (for messages).
  int64_t line() const { return line_; }

  // After kStart: moves to the element's kEnd, past everything inside.
  void Skip();
  // After kStart: the text of everything inside the element, joined, and
  // moves to its kEnd.
  std::string ReadText();
  // After kStart: hands everything inside the element to `handler` and
  // moves to the element's kEnd (which the handler does not get).
  void ReadElement(XmlHandler& handler);

  // FormatError "<what>, line N: <message>".
  [[noreturn]] void Fail(const std::string& message) const;

  // The parser (xml_events.h).
  class Parser;

 private:
  bool Fill();
  // ReadElement but for reporting a handler's XmlHandlerError.
  void HandElement(XmlHandler& handler);
  void Load(size_t index);

  ByteSource& source_;
  std::string what_;
  const char* encoding_;
  XmlParser choice_;
  std::unique_ptr<Parser> parser_;
  std::unique_ptr<XmlEvents> pending_;
  size_t next_ = 0;  // next pending event
  Event event_ = Event::kStart;
  bool started_ = false;
  int depth_ = 0;
  int64_t line_ = 0;
  std::string_view name_, ns_, text_;
  std::vector<Attribute> attributes_;
};

}  // namespace wolist::xl
