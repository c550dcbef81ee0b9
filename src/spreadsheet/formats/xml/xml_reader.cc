#include "spreadsheet/formats/xml/xml_reader.h"

#include <cstring>
#include <exception>

#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/file_system.h"
#include "spreadsheet/formats/xml/expat_parser.h"
#include "spreadsheet/formats/xml/xml_attributes.h"
#include "spreadsheet/formats/xml/xml_events.h"
#include "spreadsheet/formats/xml/xml_scanner.h"

namespace wolist::xl {
namespace {

constexpr size_t kReleaseStep = size_t{4} << 20;

}  // namespace

std::string NotWellFormed(std::string_view why) { return "not well-formed XML (" + std::string(why) + ")"; }

std::string TagTooLong() { return "a tag is longer than " + std::to_string(kMaxXmlTag >> 20) + " MB"; }

std::string NeedsMoreMemory(std::string_view cause) {
  return "the document needs more than " + std::to_string(kMaxXmlParserMemory >> 20) + " MB to parse (" +
         std::string(cause) + ")";
}

size_t MemorySource::Read(char* buffer, size_t size) {
  size_t n = std::min(size, bytes_.size() - read_);
  std::memcpy(buffer, bytes_.data() + read_, n);
  read_ += n;
  if (read_ - released_ >= kReleaseStep || (n == 0 && read_ > released_)) {
    ReleaseFileBytes(bytes_.substr(released_, read_ - released_));
    released_ = read_;
  }
  return n;
}

XmlReader::XmlReader(ByteSource& source, std::string what, const char* encoding, XmlParser parser)
    : source_(source), what_(std::move(what)), encoding_(encoding), choice_(parser),
      pending_(std::make_unique<XmlEvents>()) {}

XmlReader::~XmlReader() = default;

// Parses the next piece of the source into the pending events. False once
// the document has ended. The parser is chosen on the document's first
// bytes.
bool XmlReader::Fill() {
  XmlEvents& q = *pending_;
  try {
    if (!parser_) {
      std::string head = ReadXmlHead(source_);
      bool scanner = choice_ == XmlParser::kScanner ||
                     (choice_ == XmlParser::kChoose && ScannerReads(head, encoding_));
      parser_ = scanner ? MakeXmlScanner(source_, q, std::move(head))
                        : MakeExpatParser(source_, q, std::move(head), encoding_);
    }
    bool more = parser_->Fill();
    line_ = parser_->line();
    if (q.error) std::rethrow_exception(q.error);
    if (q.doctype) Fail("the document has a DOCTYPE, which no workbook part carries (refused)");
    if (q.text_too_long) Fail("a text is longer than " + std::to_string(kMaxXmlText >> 20) + " MB");
    return more;
  } catch (const XmlSyntaxError& e) {
    if (e.line > 0) line_ = e.line;
    Fail(e.message);
  }
}

void XmlReader::Load(size_t index) {
  const XmlEvents& q = *pending_;
  const XmlEvents::Rec& r = q.events[index];
  event_ = r.event;
  depth_ = r.depth;
  line_ = r.line;
  name_ = q.View(r.name);
  ns_ = q.View(r.ns);
  text_ = q.View(r.text);
  attributes_.clear();
  for (uint32_t i = 0; i < r.attribute_count; ++i) {
    const auto& [name, value] = q.attribute(r.first_attribute + i);
    attributes_.push_back(Attribute{q.View(name), q.View(value)});
  }
}

XmlReader::Event XmlReader::Next() {
  XmlEvents& q = *pending_;
  if (started_) ++next_;
  started_ = true;
  // A text at the end of the pending events may go on in the next piece:
  // it is handed out once something follows it (or the document ends).
  for (;;) {
    bool at_end = next_ >= q.events.size();
    if (!at_end && !(next_ + 1 == q.events.size() && q.events[next_].event == Event::kText)) break;
    if (at_end)
      q.Clear();
    else
      q.KeepOnly(next_);  // the unfinished text
    next_ = 0;
    if (!Fill()) {
      if (q.events.empty()) {
        event_ = Event::kDone;
        name_ = ns_ = text_ = {};
        attributes_.clear();
        next_ = 0;
        started_ = false;
        return event_;
      }
      break;
    }
  }
  Load(next_);
  return event_;
}

std::string_view XmlReader::name() const { return name_; }
std::string_view XmlReader::ns() const { return ns_; }
std::string_view XmlReader::text() const { return text_; }

std::optional<std::string_view> XmlReader::Attr(std::string_view local_name) const {
  return FindAttribute(attributes_, local_name);
}

void XmlReader::Skip() {
  if (event_ != Event::kStart) return;
  int depth = depth_;
  while (Next() != Event::kDone)
    if (event_ == Event::kEnd && depth_ == depth) return;
  Fail("the document ends inside an element");
}

std::string XmlReader::ReadText() {
  std::string out;
  if (event_ != Event::kStart) return out;
  int depth = depth_;
  while (Next() != Event::kDone) {
    if (event_ == Event::kText) {
      if (out.size() + text_.size() > kMaxXmlText)
        Fail("a text is longer than " + std::to_string(kMaxXmlText >> 20) + " MB");
      out.append(text_);
    } else if (event_ == Event::kEnd && depth_ == depth) {
      return out;
    }
  }
  Fail("the document ends inside an element");
}

void XmlReader::ReadElement(XmlHandler& handler) {
  try {
    HandElement(handler);
  } catch (const XmlHandlerError& e) {
    Fail(e.message);
  }
}

void XmlReader::HandElement(XmlHandler& handler) {
  if (event_ != Event::kStart) return;
  XmlEvents& q = *pending_;
  int depth = depth_;
  // The events parsed ahead go through the queue,
  while (++next_ < q.events.size()) {
    Load(next_);
    switch (event_) {
      case Event::kStart:
        handler.Start(name_, attributes_, depth_);
        break;
      case Event::kEnd:
        if (depth_ == depth) return;
        handler.End(depth_);
        break;
      case Event::kText:
        handler.Text(text_, depth_);
        break;
      case Event::kDone:
        break;
    }
  }
  // the rest straight from the parser, up to the element's end, which the
  // parser queues as the first pending event.
  q.Clear();
  next_ = 0;
  q.handler = &handler;
  q.handler_depth = depth;
  q.handler_text = 0;
  struct Reset {
    XmlEvents& q;
    ~Reset() { q.handler = nullptr; }
  } reset{q};
  while (q.handler)
    if (!Fill()) Fail("the document ends inside an element");
  Load(0);
}

void XmlReader::Fail(const std::string& message) const {
  throw FormatError(what_ + (line_ > 0 ? ", line " + std::to_string(line_) : std::string()) + ": " + message);
}

}  // namespace wolist::xl
