#include "spreadsheet/formats/xml/xml_reader.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "spreadsheet/formats/errors.h"

namespace wolist::xl {
namespace {

// Expat reports a namespaced name as "URI\x01local".
constexpr char kNsSeparator = '\x01';
constexpr size_t kChunk = 64 * 1024;

// Expat's memory, counted: past the cap an allocation fails and the parse
// ends with XML_ERROR_NO_MEMORY.
struct MemoryCap {
  size_t used = 0;
  bool exceeded = false;
};
thread_local MemoryCap* g_cap = nullptr;

void* CapMalloc(size_t size) {
  MemoryCap* cap = g_cap;
  if (cap && cap->used + size > kMaxXmlParserMemory) {
    cap->exceeded = true;
    return nullptr;
  }
  auto* p = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!p) return nullptr;
  *p = size;
  if (cap) cap->used += size;
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void CapFree(void* ptr) {
  if (!ptr) return;
  auto* p = reinterpret_cast<size_t*>(static_cast<char*>(ptr) - sizeof(std::max_align_t));
  if (g_cap) g_cap->used -= std::min(g_cap->used, *p);
  std::free(p);
}

void* CapRealloc(void* ptr, size_t size) {
  if (!ptr) return CapMalloc(size);
  auto* p = reinterpret_cast<size_t*>(static_cast<char*>(ptr) - sizeof(std::max_align_t));
  size_t old = *p;
  MemoryCap* cap = g_cap;
  if (cap && size > old && cap->used + (size - old) > kMaxXmlParserMemory) {
    cap->exceeded = true;
    return nullptr;
  }
  auto* q = static_cast<size_t*>(std::realloc(p, size + sizeof(std::max_align_t)));
  if (!q) return nullptr;
  if (cap) cap->used = cap->used - std::min(cap->used, old) + size;
  *q = size;
  return reinterpret_cast<char*>(q) + sizeof(std::max_align_t);
}

const XML_Memory_Handling_Suite kMemorySuite = {CapMalloc, CapRealloc, CapFree};

// Installs a reader's cap for the duration of a parser call.
class CapScope {
 public:
  explicit CapScope(MemoryCap* cap) : saved_(g_cap) { g_cap = cap; }
  ~CapScope() { g_cap = saved_; }

 private:
  MemoryCap* saved_;
};

}  // namespace

size_t MemorySource::Read(char* buffer, size_t size) {
  size_t n = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

// The events parsed but not yet handed out; their texts live in `arena`
// (offsets, as the arena grows while the parser runs).
struct XmlReader::Pending {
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
  std::vector<Rec> events;
  std::vector<std::pair<Span, Span>> attributes;
  std::string arena;
  int depth = 0;
  uint64_t callbacks = 0;  // grows with every event parsed, in any piece
  bool doctype = false;
  bool text_too_long = false;
  // ReadElement: the handler that takes the events inside the element at
  // `handler_depth` instead of the queue, the attributes it is handed, the
  // size of the text it is being handed, and what it threw.
  XmlHandler* handler = nullptr;
  int handler_depth = 0;
  std::vector<XmlAttribute> handler_attributes;
  size_t handler_text = 0;
  std::exception_ptr error;

  Span Add(const char* s, size_t n) {
    Span span{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(n)};
    arena.append(s, n);
    return span;
  }
  std::string_view View(Span s) const { return std::string_view(arena).substr(s.offset, s.size); }
  // "URI\x01local" -> the two spans.
  void AddName(const char* qualified, Span* ns, Span* local) {
    const char* sep = std::strchr(qualified, kNsSeparator);
    if (sep) {
      *ns = Add(qualified, static_cast<size_t>(sep - qualified));
      *local = Add(sep + 1, std::strlen(sep + 1));
    } else {
      *ns = Span{};
      *local = Add(qualified, std::strlen(qualified));
    }
  }
};

struct XmlReader::Parser {
  XML_Parser parser = nullptr;
  MemoryCap cap;
  bool finished = false;
  uint64_t callbacks_seen = 0;  // Pending::callbacks after the last piece
  size_t bytes_without_event = 0;
  std::unique_ptr<char[]> buffer{new char[kChunk]};
  ~Parser() {
    CapScope scope(&cap);
    if (parser) XML_ParserFree(parser);
  }
};

namespace {

// Expat 2.6, and Debian's 2.5 with the change brought back (the Windows
// build's), defers parsing a piece that ends inside a token until the
// buffered bytes have doubled; then a document fed in small pieces (as the
// sniffers feed one) gives its first events only after much more of it,
// damage further on included. Turned off, every expat parses each piece as
// it comes, as those before 2.6 do; the reader bounds a tag's length
// itself. (Found by argument-dependent lookup where expat declares it.)
template <typename P>
auto ParseEachPieceAsItComes(P parser, int) -> decltype(XML_SetReparseDeferralEnabled(parser, XML_FALSE), void()) {
  XML_SetReparseDeferralEnabled(parser, XML_FALSE);
}
template <typename P>
void ParseEachPieceAsItComes(P, long) {}

// Handlers get the parser (XML_UseParserAsHandlerArg), for the line.
XmlReader::Pending* PendingOf(void* data) {
  return static_cast<XmlReader::Pending*>(XML_GetUserData(static_cast<XML_Parser>(data)));
}

int64_t LineOf(void* data) { return static_cast<int64_t>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(data))); }

// "URI\x01local" -> "local".
std::string_view LocalName(const char* qualified) {
  const char* sep = std::strchr(qualified, kNsSeparator);
  return sep ? std::string_view(sep + 1) : std::string_view(qualified);
}

// Runs a handler's call; what it throws stops the parser and waits in
// `error` (an exception must not cross expat's C frames).
template <class F>
void CallHandler(void* data, XmlReader::Pending* q, F&& call) {
  try {
    call();
  } catch (...) {
    q->error = std::current_exception();
    XML_StopParser(static_cast<XML_Parser>(data), XML_FALSE);
  }
}

}  // namespace

XmlReader::XmlReader(ByteSource& source, std::string what, const char* encoding, XmlParser)
    : source_(source), what_(std::move(what)), parser_(std::make_unique<Parser>()),
      pending_(std::make_unique<Pending>()) {
  CapScope scope(&parser_->cap);
  parser_->parser = XML_ParserCreate_MM(encoding, &kMemorySuite, &kNsSeparator);
  if (!parser_->parser) Fail("not enough memory to parse it");
  XML_Parser p = parser_->parser;
  XML_SetUserData(p, pending_.get());
  XML_UseParserAsHandlerArg(p);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  ParseEachPieceAsItComes(p, 0);
  XML_SetStartDoctypeDeclHandler(p, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    PendingOf(data)->doctype = true;
  });
  XML_SetElementHandler(
      p,
      [](void* data, const XML_Char* name, const XML_Char** atts) {
        Pending* q = PendingOf(data);
        ++q->callbacks;
        if (q->handler) {
          if (q->error) return;
          int depth = ++q->depth;
          q->handler_text = 0;
          q->handler_attributes.clear();
          for (const XML_Char** a = atts; *a; a += 2) q->handler_attributes.push_back({LocalName(a[0]), a[1]});
          CallHandler(data, q, [&] { q->handler->Start(LocalName(name), q->handler_attributes, depth); });
          return;
        }
        Pending::Rec r{};
        r.event = Event::kStart;
        r.line = LineOf(data);
        r.depth = ++q->depth;
        q->AddName(name, &r.ns, &r.name);
        r.first_attribute = static_cast<uint32_t>(q->attributes.size());
        for (const XML_Char** a = atts; *a; a += 2) {
          Pending::Span ns, local;
          q->AddName(a[0], &ns, &local);
          q->attributes.emplace_back(local, q->Add(a[1], std::strlen(a[1])));
        }
        r.attribute_count = static_cast<uint32_t>(q->attributes.size()) - r.first_attribute;
        q->events.push_back(r);
      },
      [](void* data, const XML_Char* name) {
        Pending* q = PendingOf(data);
        ++q->callbacks;
        if (q->handler) {
          if (q->error) return;
          if (q->depth > q->handler_depth) {
            int depth = q->depth--;
            q->handler_text = 0;
            CallHandler(data, q, [&] { q->handler->End(depth); });
            return;
          }
          q->handler = nullptr;  // the element's own end: queued, for ReadElement
        }
        Pending::Rec r{};
        r.event = Event::kEnd;
        r.line = LineOf(data);
        r.depth = q->depth--;
        q->AddName(name, &r.ns, &r.name);
        q->events.push_back(r);
      });
  XML_SetCharacterDataHandler(p, [](void* data, const XML_Char* s, int len) {
    Pending* q = PendingOf(data);
    ++q->callbacks;
    if (q->handler) {
      if (q->error) return;
      if ((q->handler_text += static_cast<size_t>(len)) > kMaxXmlText) {
        q->text_too_long = true;
        XML_StopParser(static_cast<XML_Parser>(data), XML_FALSE);
        return;
      }
      CallHandler(data, q, [&] { q->handler->Text(std::string_view(s, static_cast<size_t>(len)), q->depth); });
      return;
    }
    if (!q->events.empty() && q->events.back().event == Event::kText) {
      Pending::Span& t = q->events.back().text;
      if (t.size + static_cast<size_t>(len) > kMaxXmlText) {
        q->text_too_long = true;
        return;
      }
      q->arena.append(s, static_cast<size_t>(len));
      t.size += static_cast<uint32_t>(len);
      return;
    }
    Pending::Rec r{};
    r.event = Event::kText;
    r.line = LineOf(data);
    r.depth = q->depth;
    r.text = q->Add(s, static_cast<size_t>(len));
    q->events.push_back(r);
  });
}

XmlReader::~XmlReader() = default;

// Parses the next piece of the source into the pending events. False once
// the document has ended.
bool XmlReader::Fill() {
  if (parser_->finished) return false;
  size_t n = source_.Read(parser_->buffer.get(), kChunk);
  bool final = n == 0;
  XML_Status status;
  {
    CapScope scope(&parser_->cap);
    status = XML_Parse(parser_->parser, parser_->buffer.get(), static_cast<int>(n), final);
  }
  XML_Parser p = parser_->parser;
  line_ = static_cast<int64_t>(XML_GetCurrentLineNumber(p));
  if (pending_->error) std::rethrow_exception(pending_->error);
  if (pending_->doctype) Fail("the document has a DOCTYPE, which no workbook part carries (refused)");
  if (pending_->text_too_long) Fail("a text is longer than " + std::to_string(kMaxXmlText >> 20) + " MB");
  if (status != XML_STATUS_OK) {
    XML_Error code = XML_GetErrorCode(p);
    if (code == XML_ERROR_NO_MEMORY || parser_->cap.exceeded)
      Fail("the document needs more than " + std::to_string(kMaxXmlParserMemory >> 20) +
           " MB to parse (a tag or name of that size)");
    Fail(std::string("not well-formed XML (") + XML_ErrorString(code) + ")");
  }
  if (pending_->callbacks != parser_->callbacks_seen) {
    parser_->callbacks_seen = pending_->callbacks;
    parser_->bytes_without_event = 0;
  } else if ((parser_->bytes_without_event += n) > kMaxXmlTag) {
    Fail("a tag is longer than " + std::to_string(kMaxXmlTag >> 20) + " MB");
  }
  if (final) parser_->finished = true;
  return true;
}

void XmlReader::Load(size_t index) {
  const Pending& q = *pending_;
  const Pending::Rec& r = q.events[index];
  event_ = r.event;
  depth_ = r.depth;
  line_ = r.line;
  name_ = q.View(r.name);
  ns_ = q.View(r.ns);
  text_ = q.View(r.text);
  attributes_.clear();
  for (uint32_t i = 0; i < r.attribute_count; ++i) {
    const auto& [name, value] = q.attributes[r.first_attribute + i];
    attributes_.push_back(Attribute{q.View(name), q.View(value)});
  }
}

XmlReader::Event XmlReader::Next() {
  Pending& q = *pending_;
  if (started_) ++next_;
  started_ = true;
  // A text at the end of the pending events may go on in the next piece:
  // it is handed out once something follows it (or the document ends).
  while (next_ >= q.events.size() ||
         (next_ + 1 == q.events.size() && q.events[next_].event == Event::kText && !parser_->finished)) {
    if (next_ >= q.events.size()) {
      q.events.clear();
      q.attributes.clear();
      q.arena.clear();
    } else {
      // Keep the unfinished text alone, at the arena's start.
      Pending::Rec text = q.events[next_];
      q.arena.erase(0, text.text.offset);
      q.arena.resize(text.text.size);
      text.text.offset = 0;
      q.events.assign(1, text);
      q.attributes.clear();
    }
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
  for (const Attribute& a : attributes_)
    if (a.name == local_name) return a.value;
  return std::nullopt;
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
  if (event_ != Event::kStart) return;
  Pending& q = *pending_;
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
  q.events.clear();
  q.attributes.clear();
  q.arena.clear();
  next_ = 0;
  q.handler = &handler;
  q.handler_depth = depth;
  q.handler_text = 0;
  struct Reset {
    Pending& q;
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
