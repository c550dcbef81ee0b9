#include "spreadsheet/formats/xml/expat_parser.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Installs a parser's cap for the duration of a parser call.
class CapScope {
 public:
  explicit CapScope(MemoryCap* cap) : saved_(g_cap) { g_cap = cap; }
  ~CapScope() { g_cap = saved_; }

 private:
  MemoryCap* saved_;
};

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

// "URI\x01local" -> the two parts.
void SplitName(const char* qualified, std::string_view* ns, std::string_view* local) {
  const char* sep = std::strchr(qualified, kNsSeparator);
  if (sep) {
    *ns = std::string_view(qualified, static_cast<size_t>(sep - qualified));
    *local = std::string_view(sep + 1);
  } else {
    *ns = {};
    *local = std::string_view(qualified);
  }
}

class ExpatParser final : public XmlReader::Parser {
 public:
  ExpatParser(ByteSource& source, XmlEvents& events, std::string head, const char* encoding)
      : source_(source), events_(events), head_(std::move(head)) {
    CapScope scope(&cap_);
    parser_ = XML_ParserCreate_MM(encoding, &kMemorySuite, &kNsSeparator);
    if (!parser_) throw XmlSyntaxError{0, "not enough memory to parse it"};
    XML_SetUserData(parser_, this);
    XML_UseParserAsHandlerArg(parser_);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    ParseEachPieceAsItComes(parser_, 0);
    XML_SetStartDoctypeDeclHandler(parser_, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      Of(data)->events_.doctype = true;
    });
    XML_SetElementHandler(
        parser_,
        [](void* data, const XML_Char* name, const XML_Char** atts) {
          ExpatParser* p = Of(data);
          ++p->callbacks_;
          std::string_view ns, local;
          SplitName(name, &ns, &local);
          p->attributes_.clear();
          for (const XML_Char** a = atts; *a; a += 2) {
            std::string_view attribute_ns, attribute_local;
            SplitName(a[0], &attribute_ns, &attribute_local);
            p->attributes_.push_back({attribute_local, a[1]});
          }
          p->events_.Start(ns, local, p->attributes_, p->events_.wants_lines() ? p->line() : 0);
          p->StopIfStopped();
        },
        [](void* data, const XML_Char* name) {
          ExpatParser* p = Of(data);
          ++p->callbacks_;
          std::string_view ns, local;
          SplitName(name, &ns, &local);
          p->events_.End(ns, local, p->events_.wants_end_line() ? p->line() : 0);
          p->StopIfStopped();
        });
    XML_SetCharacterDataHandler(parser_, [](void* data, const XML_Char* s, int len) {
      ExpatParser* p = Of(data);
      ++p->callbacks_;
      p->events_.Text(std::string_view(s, static_cast<size_t>(len)), p->events_.wants_lines() ? p->line() : 0);
      p->StopIfStopped();
    });
  }

  ~ExpatParser() override {
    CapScope scope(&cap_);
    if (parser_) XML_ParserFree(parser_);
  }

  bool Fill() override {
    if (finished_) return false;
    const char* bytes;
    size_t n;
    if (!head_.empty()) {
      bytes = head_.data();
      n = head_.size();
    } else {
      n = source_.Read(buffer_.get(), kChunk);
      bytes = buffer_.get();
    }
    bool final = n == 0;
    XML_Status status;
    {
      CapScope scope(&cap_);
      status = XML_Parse(parser_, bytes, static_cast<int>(n), final);
    }
    head_.clear();
    head_.shrink_to_fit();
    if (events_.stopped() || events_.doctype) return true;
    if (status != XML_STATUS_OK) {
      XML_Error code = XML_GetErrorCode(parser_);
      if (code == XML_ERROR_NO_MEMORY || cap_.exceeded)
        throw XmlSyntaxError{line(), NeedsMoreMemory("a tag or name of that size")};
      // "not well-formed (invalid token)" reads as "not well-formed XML (invalid token)".
      std::string_view why = XML_ErrorString(code);
      if (why.substr(0, 17) == "not well-formed (" && why.back() == ')') why = why.substr(17, why.size() - 18);
      throw XmlSyntaxError{line(), NotWellFormed(why)};
    }
    // Expat scans an unfinished tag again with every piece: one that goes on
    // and on is refused before that costs too much.
    if (callbacks_ != callbacks_seen_) {
      callbacks_seen_ = callbacks_;
      bytes_without_event_ = 0;
    } else if ((bytes_without_event_ += n) > kMaxXmlTag) {
      throw XmlSyntaxError{line(), TagTooLong()};
    }
    if (final) finished_ = true;
    return true;
  }

  int64_t line() const override { return static_cast<int64_t>(XML_GetCurrentLineNumber(parser_)); }

 private:
  // Handlers get the parser (XML_UseParserAsHandlerArg).
  static ExpatParser* Of(void* data) { return static_cast<ExpatParser*>(XML_GetUserData(static_cast<XML_Parser>(data))); }
  void StopIfStopped() {
    if (events_.stopped()) XML_StopParser(parser_, XML_FALSE);
  }

  ByteSource& source_;
  XmlEvents& events_;
  std::string head_;
  XML_Parser parser_ = nullptr;
  MemoryCap cap_;
  bool finished_ = false;
  uint64_t callbacks_ = 0, callbacks_seen_ = 0;
  size_t bytes_without_event_ = 0;
  std::vector<XmlAttribute> attributes_;
  std::unique_ptr<char[]> buffer_{new char[kChunk]};
};

}  // namespace

std::unique_ptr<XmlReader::Parser> MakeExpatParser(ByteSource& source, XmlEvents& events, std::string head,
                                                   const char* encoding) {
  return std::make_unique<ExpatParser>(source, events, std::move(head), encoding);
}

}  // namespace wolist::xl
