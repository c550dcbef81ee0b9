// XmlEvents: where the parsers behind an XmlReader put what they parse
// (xml_reader.cc and its two parsers alone).
//
// A parser calls Start, End and Text as it meets a document's tags and
// texts. Outside ReadElement they are queued for XmlReader::Next, their
// names and texts copied into an arena; inside it they go straight to the
// handler, up to the element's own end, which is queued again. After any
// call a parser checks stopped(): a handler's failure or a text past
// kMaxXmlText ends the parse, and XmlReader reports it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::xl {

// A parser's own failure, which the reader turns into a FormatError naming
// the document and the line.
struct XmlSyntaxError {
  int64_t line;
  std::string message;
};

// The messages of the faults both parsers meet, alike word for word (out
// of line: they stay out of the parsers' hot loops).
std::string NotWellFormed(std::string_view why);
std::string TagTooLong();
// `cause`: what takes the memory.
std::string NeedsMoreMemory(std::string_view cause);

// The parser behind an XmlReader.
class XmlReader::Parser {
 public:
  virtual ~Parser() = default;
  // Parses the next piece of the document into the events; false once the
  // document has ended. Throws XmlSyntaxError (a handler's failure waits in
  // the events).
  virtual bool Fill() = 0;
  // The line the parser has reached (for a message about the last piece).
  virtual int64_t line() const = 0;
};

class XmlEvents {
 public:
  using Event = XmlReader::Event;
  struct Span {
    uint32_t offset = 0, size = 0;
  };
  struct Rec {
    Event event;
    int depth;
    int64_t line;
    Span name, ns, text;
    uint32_t first_attribute, attribute_count;
  };

  // Whether the parser must give lines: only queued events carry one (the
  // end of ReadElement's own element is queued too).
  bool wants_lines() const { return handler == nullptr; }
  bool wants_end_line() const { return handler == nullptr || depth <= handler_depth; }
  bool stopped() const { return error || text_too_long; }

  void Start(std::string_view ns, std::string_view local, const std::vector<XmlAttribute>& attributes, int64_t line) {
    if (handler) {
      if (error) return;
      int d = ++depth;
      handler_text = 0;
      try {
        handler->Start(local, attributes, d);
      } catch (...) {
        error = std::current_exception();
      }
      return;
    }
    Rec r{};
    r.event = Event::kStart;
    r.line = line;
    r.depth = ++depth;
    r.ns = Add(ns);
    r.name = Add(local);
    r.first_attribute = static_cast<uint32_t>(attributes_.size());
    for (const XmlAttribute& a : attributes) attributes_.emplace_back(Add(a.name), Add(a.value));
    r.attribute_count = static_cast<uint32_t>(attributes.size());
    events.push_back(r);
  }

  void End(std::string_view ns, std::string_view local, int64_t line) {
    if (handler) {
      if (error) return;
      if (depth > handler_depth) {
        int d = depth--;
        handler_text = 0;
        try {
          handler->End(d);
        } catch (...) {
          error = std::current_exception();
        }
        return;
      }
      handler = nullptr;  // the element's own end: queued, for ReadElement
    }
    Rec r{};
    r.event = Event::kEnd;
    r.line = line;
    r.depth = depth--;
    r.ns = Add(ns);
    r.name = Add(local);
    events.push_back(r);
  }

  void Text(std::string_view s, int64_t line) {
    if (handler) {
      if (error) return;
      if ((handler_text += s.size()) > kMaxXmlText) {
        text_too_long = true;
        return;
      }
      try {
        handler->Text(s, depth);
      } catch (...) {
        error = std::current_exception();
      }
      return;
    }
    if (!events.empty() && events.back().event == Event::kText) {
      Span& t = events.back().text;
      if (t.size + s.size() > kMaxXmlText) {
        text_too_long = true;
        return;
      }
      arena.append(s);
      t.size += static_cast<uint32_t>(s.size());
      return;
    }
    Rec r{};
    r.event = Event::kText;
    r.line = line;
    r.depth = depth;
    r.text = Add(s);
    events.push_back(r);
  }

  std::string_view View(Span s) const { return std::string_view(arena).substr(s.offset, s.size); }
  const std::pair<Span, Span>& attribute(size_t i) const { return attributes_[i]; }
  void Clear() {
    events.clear();
    attributes_.clear();
    arena.clear();
  }
  // Keeps the event `index` (an unfinished text) alone, its text at the
  // arena's start.
  void KeepOnly(size_t index) {
    Rec text = events[index];
    arena.erase(0, text.text.offset);
    arena.resize(text.text.size);
    text.text.offset = 0;
    events.assign(1, text);
    attributes_.clear();
  }

  std::vector<Rec> events;
  int depth = 0;
  bool doctype = false;
  bool text_too_long = false;
  // ReadElement: the handler that takes the events inside the element at
  // `handler_depth` instead of the queue, the size of the text it is being
  // handed, and what it threw.
  XmlHandler* handler = nullptr;
  int handler_depth = 0;
  size_t handler_text = 0;
  std::exception_ptr error;

 private:
  Span Add(std::string_view s) {
    Span span{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(s.size())};
    arena.append(s);
    return span;
  }

  std::vector<std::pair<Span, Span>> attributes_;
  std::string arena;
};

}  // namespace wolist::xl
