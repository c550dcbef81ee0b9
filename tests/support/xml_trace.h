// What XmlReader makes of a document, as one canonical string, so that two
// parsers behind it (expat and the scanner) can be compared event by event.
// Header-only: the gtest comparison and the libFuzzer harness both use it.
//
// A trace has one line per event:
//   S<depth> {<ns>}<local> <attr>="<value>" ...   start tag
//   E<depth> {<ns>}<local>                        end tag
//   T<depth> "<text>"                              text (adjacent texts joined)
//   D                                              the document's end
// Bytes below 0x20, 0x7F and above, '"' and '\' are written as escapes, so
// the string is unambiguous and printable. The same trace with " @<line>"
// after each event is kept beside it: a difference in lines alone is told
// apart from one in events. A refused document traces as "ERROR" (its
// message kept beside it): two refusals agree whatever their messages say.
//
// Two ways of reading: kPull takes every event with Next(); kHandler takes
// events with Next() up to the root's start, hands the root's inside to
// XmlReader::ReadElement (whose handler gives no namespace and no line), then
// goes on with Next() to the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drip_source.h"
#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/xml/xml_encoding.h"
#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::test {

enum class TraceMode : uint8_t { kPull, kHandler };

struct XmlTrace {
  bool refused = false;
  std::string events;      // the canonical trace, "ERROR" when refused
  std::string with_lines;  // the same with each event's line
  std::string message;     // the FormatError's message when refused
  // kPull: a kText that came right after another kText (XmlReader promises
  // adjacent character data as one kText; the trace joins them regardless).
  int split_texts = 0;
};

// Appends `text` with the bytes that could confuse a reader of the trace
// escaped.
inline void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

inline std::string EscapeForTrace(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

namespace trace_detail {

// Builds both strings of a trace, joining adjacent texts. `line` < 0: none.
class TraceBuilder {
 public:
  void Start(std::string_view ns, std::string_view name, const std::vector<xl::XmlAttribute>& attributes, int depth,
             int64_t line) {
    Flush();
    event_ = 'S';
    event_ += std::to_string(depth);
    AppendName(ns, name);
    for (const xl::XmlAttribute& a : attributes) {
      event_ += ' ';
      AppendEscaped(event_, a.name);
      event_ += "=\"";
      AppendEscaped(event_, a.value);
      event_ += '"';
    }
    Add(line);
  }
  void End(std::string_view ns, std::string_view name, int depth, int64_t line) {
    Flush();
    event_ = 'E';
    event_ += std::to_string(depth);
    AppendName(ns, name);
    Add(line);
  }
  // Returns whether the text continues the one before it.
  bool Text(std::string_view text, int depth, int64_t line) {
    if (in_text_ && depth == text_depth_) {
      text_ += text;
      return true;
    }
    Flush();
    in_text_ = true;
    text_depth_ = depth;
    text_.assign(text);
    text_line_ = line;
    return false;
  }
  void Done() {
    Flush();
    event_ = 'D';
    Add(-1);
  }
  XmlTrace Finish() {
    Flush();
    return std::move(trace_);
  }
  XmlTrace& trace() { return trace_; }

 private:
  void AppendName(std::string_view ns, std::string_view name) {
    event_ += " {";
    AppendEscaped(event_, ns);
    event_ += '}';
    AppendEscaped(event_, name);
  }
  void Flush() {
    if (!in_text_) return;
    in_text_ = false;
    event_ = 'T';
    event_ += std::to_string(text_depth_);
    event_ += " \"";
    AppendEscaped(event_, text_);
    event_ += '"';
    Add(text_line_);
  }
  void Add(int64_t line) {
    trace_.events += event_;
    trace_.events += '\n';
    trace_.with_lines += event_;
    if (line >= 0) {
      trace_.with_lines += " @";
      trace_.with_lines += std::to_string(line);
    }
    trace_.with_lines += '\n';
  }

  XmlTrace trace_;
  std::string event_;
  bool in_text_ = false;
  int text_depth_ = 0;
  int64_t text_line_ = -1;
  std::string text_;
};

// Writes what ReadElement hands over; no namespace, no line.
class TraceHandler : public xl::XmlHandler {
 public:
  explicit TraceHandler(TraceBuilder& out) : out_(out) {}
  void Start(std::string_view name, const std::vector<xl::XmlAttribute>& attributes, int depth) override {
    out_.Start("", name, attributes, depth, -1);
  }
  void End(int depth) override { out_.End("", "", depth, -1); }
  void Text(std::string_view text, int depth) override { out_.Text(text, depth, -1); }

 private:
  TraceBuilder& out_;
};

inline XmlTrace Refused(const char* message) {
  XmlTrace refused;
  refused.refused = true;
  refused.events = refused.with_lines = "ERROR";
  refused.message = message;
  return refused;
}

inline void PullEvent(xl::XmlReader& xml, TraceBuilder& out) {
  const int64_t line = xml.line();
  switch (xml.event()) {
    case xl::XmlReader::Event::kStart:
      out.Start(xml.ns(), xml.name(), xml.attributes(), xml.depth(), line);
      break;
    case xl::XmlReader::Event::kEnd:
      out.End(xml.ns(), xml.name(), xml.depth(), line);
      break;
    case xl::XmlReader::Event::kText:
      if (out.Text(xml.text(), xml.depth(), line)) ++out.trace().split_texts;
      break;
    case xl::XmlReader::Event::kDone:
      out.Done();
      break;
  }
}

}  // namespace trace_detail

// Reads the whole document from `source` with `parser` and traces it.
// `encoding` is XmlReader's override of the document's declaration.
inline XmlTrace Trace(xl::ByteSource& source, xl::XmlParser parser, TraceMode mode,
                      const char* encoding = nullptr) {
  trace_detail::TraceBuilder out;
  try {
    xl::XmlReader xml(source, "doc", encoding, parser);
    bool handed = false;
    for (;;) {
      const xl::XmlReader::Event e = xml.Next();
      if (mode == TraceMode::kHandler && !handed && e == xl::XmlReader::Event::kStart && xml.depth() == 1) {
        handed = true;
        trace_detail::PullEvent(xml, out);
        trace_detail::TraceHandler handler(out);
        xml.ReadElement(handler);
        // ReadElement leaves the reader on the root's end.
        if (xml.event() != xl::XmlReader::Event::kEnd) out.Text("<ReadElement left no end>", -1, -1);
      }
      trace_detail::PullEvent(xml, out);
      if (e == xl::XmlReader::Event::kDone) break;
    }
    if (xml.Next() != xl::XmlReader::Event::kDone) out.Text("<an event after the end>", -1, -1);
  } catch (const xl::FormatError& e) {
    return trace_detail::Refused(e.what());
  }
  return out.Finish();
}

// The bytes handed to the parser `piece` bytes at a time (a piece of 64 KiB
// or more: as the reader asks for them).
inline XmlTrace TraceBytes(std::string_view bytes, size_t piece, xl::XmlParser parser, TraceMode mode,
                           const char* encoding = nullptr) {
  DripSource source(std::string(bytes), piece);
  return Trace(source, parser, mode, encoding);
}

// How a document reaches the reader: in pieces of `piece` bytes, as they
// are (kRaw), declared UTF-8 by the caller (kUtf8: the `encoding` override),
// or through XmlDocumentSource as the readers hand it over (kAsReaders: a
// code page decoded to UTF-8 and the override given).
struct TraceWay {
  enum Source : uint8_t { kRaw, kUtf8, kAsReaders };
  size_t piece;
  Source source;
  std::string Name() const {
    return "pieces of " + std::to_string(piece) +
           (source == kUtf8 ? ", encoding UTF-8" : source == kAsReaders ? ", as the readers read it" : "");
  }
};

constexpr size_t kWholePiece = 64 * 1024;  // what the reader asks its source for

// The ways of feeding a document of `size` bytes: whole buffers, short
// pieces while they stay few (expat scans an unfinished token again with
// every piece: many short pieces of a long token take long), `odd` as well.
// `few` keeps whole buffers, single bytes and `odd` alone, and fewer
// pieces (for a fuzzer's rate, under AddressSanitizer).
inline std::vector<TraceWay> TraceWays(size_t size, size_t odd = 61, bool few = false) {
  std::vector<TraceWay> out = {{kWholePiece, TraceWay::kRaw}};
  const std::vector<size_t> pieces =
      few ? std::vector<size_t>{1, odd} : std::vector<size_t>{1, 2, 3, 7, odd, 4096};
  const size_t most = few ? 1000 : 4000;  // pieces
  for (size_t piece : pieces)
    if (size / piece <= most && piece < size &&
        std::none_of(out.begin(), out.end(), [&](const TraceWay& w) { return w.piece == piece; }))
      out.push_back({piece, TraceWay::kRaw});
  out.push_back({kWholePiece, TraceWay::kUtf8});
  out.push_back({kWholePiece, TraceWay::kAsReaders});
  if (!few && size / 7 <= 4000) out.push_back({7, TraceWay::kAsReaders});
  return out;
}

inline XmlTrace TraceBytes(std::string_view bytes, const TraceWay& way, xl::XmlParser parser, TraceMode mode) {
  if (way.source != TraceWay::kAsReaders)
    return TraceBytes(bytes, way.piece, parser, mode, way.source == TraceWay::kUtf8 ? "UTF-8" : nullptr);
  DripSource drip(std::string(bytes), way.piece);
  std::unique_ptr<xl::XmlDocumentSource> source;
  try {
    source = std::make_unique<xl::XmlDocumentSource>(drip, "doc");
  } catch (const xl::FormatError& e) {
    return trace_detail::Refused(e.what());
  }
  return Trace(*source, parser, mode, source->encoding());
}

inline const char* ParserName(xl::XmlParser parser) {
  switch (parser) {
    case xl::XmlParser::kChoose:
      return "choose";
    case xl::XmlParser::kExpat:
      return "expat";
    case xl::XmlParser::kScanner:
      return "scanner";
  }
  return "?";
}

enum class Agreement : uint8_t {
  kSame,          // the same events and lines, or both refused
  kEvents,        // one refused and the other not, or other events
  kLines,         // the same events on other lines
  kSplitText,     // the same, but one text came as several kText events
};

inline Agreement Compare(const XmlTrace& oracle, const XmlTrace& other) {
  if (oracle.refused != other.refused || oracle.events != other.events) return Agreement::kEvents;
  if (oracle.with_lines != other.with_lines) return Agreement::kLines;
  if (oracle.split_texts != other.split_texts) return Agreement::kSplitText;
  return Agreement::kSame;
}

inline const char* AgreementName(Agreement a) {
  switch (a) {
    case Agreement::kSame:
      return "the same";
    case Agreement::kEvents:
      return "DIFFERENT EVENTS";
    case Agreement::kLines:
      return "THE SAME EVENTS ON DIFFERENT LINES";
    case Agreement::kSplitText:
      return "A TEXT SPLIT INTO SEVERAL kText EVENTS";
  }
  return "?";
}

// A trace's events, one a line.
inline std::vector<std::string_view> TraceLines(const std::string& trace) {
  std::vector<std::string_view> out;
  std::string_view rest = trace;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    out.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  return out;
}

// The index of the first event where two traces (split by TraceLines)
// differ.
inline size_t FirstDifference(const std::vector<std::string_view>& x, const std::vector<std::string_view>& y) {
  size_t first = 0;
  while (first < x.size() && first < y.size() && x[first] == y[first]) ++first;
  return first;
}

// The first line where two traces differ, with a few lines of context from
// each, and the refusals' messages.
inline std::string DescribeDifference(const XmlTrace& a, const char* a_name, const XmlTrace& b, const char* b_name,
                                      bool lines = true) {
  const std::vector<std::string_view> x = TraceLines(lines ? a.with_lines : a.events);
  const std::vector<std::string_view> y = TraceLines(lines ? b.with_lines : b.events);
  const size_t first = FirstDifference(x, y);
  std::string out = "first difference at event " + std::to_string(first + 1) + "\n";
  auto context = [&](const std::vector<std::string_view>& t, const XmlTrace& trace, const char* name) {
    out += std::string("  ") + name + ":" + (trace.refused ? " refused: " + trace.message : "") + "\n";
    size_t from = first >= 2 ? first - 2 : 0;
    for (size_t i = from; i < t.size() && i < first + 3; ++i) {
      std::string_view line = t[i].substr(0, 300);
      out += std::string(i == first ? "  > " : "    ") + std::string(line) + (t[i].size() > 300 ? "..." : "") + "\n";
    }
    if (trace.split_texts) out += "    (" + std::to_string(trace.split_texts) + " texts split)\n";
  };
  context(x, a, a_name);
  context(y, b, b_name);
  return out;
}

// Whether the document may have a byte of 0x80 or above in a name: in an
// element's or attribute's name, a processing instruction's target (outside
// quoted values, comments, CDATA sections and texts). There the parsers may
// differ by design: expat takes the name characters of XML 1.0's fourth
// edition, the scanner those of the fifth.
inline bool MayHaveNonAsciiName(std::string_view doc) {
  size_t i = 0;
  while (i < doc.size()) {
    if (doc[i] != '<') {
      ++i;
      continue;
    }
    std::string_view rest = doc.substr(i);
    if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
      size_t end = doc.find(rest.starts_with("<!--") ? "-->" : "]]>", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<?")) {
      // A processing instruction: its target is a name, the rest is data.
      for (i += 2; i < doc.size() && doc[i] != '?' && static_cast<unsigned char>(doc[i]) > ' '; ++i)
        if (static_cast<unsigned char>(doc[i]) >= 0x80) return true;
      size_t end = doc.find("?>", i);
      if (end == std::string_view::npos) return false;
      i = end + 2;
      continue;
    }
    // A tag (or a declaration): up to '>' outside quotes.
    char quote = 0;
    for (++i; i < doc.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(doc[i]);
      if (quote) {
        if (c == static_cast<unsigned char>(quote)) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = static_cast<char>(c);
      } else if (c >= 0x80) {
        return true;
      } else if (c == '>' || c == '<') {
        break;
      }
    }
    if (i < doc.size() && doc[i] == '>') ++i;
  }
  return false;
}

}  // namespace wolist::test
