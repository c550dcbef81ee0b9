#include "spreadsheet/formats/xml/xml_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spreadsheet/codepage.h"
#include "spreadsheet/formats/ascii.h"
#include "spreadsheet/formats/utf16.h"

namespace wolist::xl {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxQueued = 256;  // events parsed ahead in pull mode
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Byte classes. kText: the bytes that end a run of plain text; kValue: those
// that end a run of an attribute value; kChar: those a comment, processing
// instruction or CDATA section must look at (besides its delimiter).
enum : uint8_t { kPlain = 0, kSpecial = 1 };
struct Tables {
  std::array<uint8_t, 256> text{}, value{}, chars{}, name_start{}, name{};
  constexpr Tables() {
    for (int c = 0; c < 256; ++c) {
      bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
      bool high = c >= 0x80;
      chars[c] = (control || high) ? kSpecial : kPlain;
      text[c] = (chars[c] || c == '<' || c == '&' || c == '\r' || c == ']') ? kSpecial : kPlain;
      value[c] = (chars[c] || c == '<' || c == '&' || c == '\r' || c == '\t' || c == '\n' || c == '"' || c == '\'')
                     ? kSpecial
                     : kPlain;
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      name_start[c] = letter ? 1 : 0;
      name[c] = (letter || (c >= '0' && c <= '9') || c == '.' || c == '-') ? 1 : 0;
    }
  }
};
constexpr Tables kTables;

// The UTF-8 character at p (a byte >= 0x80): its length, 0 when the buffer
// ends inside it, -1 when it is not valid UTF-8 or not a character XML
// allows (a surrogate, U+FFFE, U+FFFF).
int Utf8Sequence(const unsigned char* p, const unsigned char* e, uint32_t* code) {
  if (p[0] < 0xC2 || p[0] > 0xF4) return -1;
  size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  if (static_cast<size_t>(e - p) < length) return 0;
  char32_t cp;
  bool valid;
  DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p), length), 0, &cp, &valid);
  if (!valid || cp == 0xFFFE || cp == 0xFFFF) return -1;
  *code = static_cast<uint32_t>(cp);
  return static_cast<int>(length);
}

// XML 1.0 (fifth edition) name characters beyond ASCII.
bool IsNameStartCode(uint32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool IsNameCode(uint32_t c) {
  return IsNameStartCode(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*
bool IsEncodingName(std::string_view s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) {
    return letter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '-';
  });
}

// The XML declaration at the start of `h`, if any, in the plain form the
// scanner takes: version 1.x, then optionally encoding and standalone.
enum class Declaration { kNone, kUtf8, kOther, kUnsure };
Declaration ReadDeclaration(std::string_view h, size_t* length) {
  *length = 0;
  if (h.substr(0, 5) != "<?xml") return Declaration::kNone;
  if (h.size() < 6) return Declaration::kUnsure;
  if (!IsXmlSpace(h[5])) return h[5] == '?' ? Declaration::kUnsure : Declaration::kNone;  // "<?xml-x" is a PI
  size_t p = 5;
  auto spaces = [&] {
    size_t from = p;
    while (p < h.size() && IsXmlSpace(h[p])) ++p;
    return p > from;
  };
  // name S? = S? quoted value; false when the text is not that.
  auto pseudo = [&](std::string_view name, std::string_view* value) {
    if (h.substr(p, name.size()) != name) return false;
    p += name.size();
    spaces();
    if (p >= h.size() || h[p] != '=') return false;
    ++p;
    spaces();
    if (p >= h.size() || (h[p] != '"' && h[p] != '\'')) return false;
    char quote = h[p++];
    size_t end = h.find(quote, p);
    if (end == std::string_view::npos) return false;
    *value = h.substr(p, end - p);
    p = end + 1;
    return true;
  };
  std::string_view version, encoding, standalone;
  spaces();
  if (!pseudo("version", &version)) return Declaration::kUnsure;
  if (version.size() < 3 || version.substr(0, 2) != "1." ||
      !std::all_of(version.begin() + 2, version.end(), IsAsciiDigit))
    return Declaration::kUnsure;
  bool space = spaces();
  if (space && h.substr(p, 8) == "encoding") {
    if (!pseudo("encoding", &encoding) || !IsEncodingName(encoding)) return Declaration::kUnsure;
    space = spaces();
  }
  if (space && h.substr(p, 10) == "standalone") {
    if (!pseudo("standalone", &standalone) || (standalone != "yes" && standalone != "no")) return Declaration::kUnsure;
    spaces();
  }
  if (h.substr(p, 2) != "?>") return Declaration::kUnsure;
  *length = p + 2;
  if (encoding.empty() || EqualsIgnoringCase(encoding, "UTF-8")) return Declaration::kUtf8;
  return Declaration::kOther;
}

size_t BomLength(std::string_view h) { return h.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// An open element: its raw name in the name arena, where its local part
// starts, its namespace, and the bindings made before it.
struct Open {
  uint32_t offset, size, local;
  const std::string* ns;
  size_t bindings;
};

// A namespace binding; `previous` is the binding of the same prefix it
// hides (-1 for none).
struct Binding {
  std::string prefix, uri;
  long previous;
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// An attribute as scanned: its raw name, and its value either raw in the
// buffer or decoded into the scratch string.
struct RawAttribute {
  size_t name, name_size, colon;  // colon: the prefix's length, 0 without
  size_t value, value_size;
  bool decoded;
};

class XmlScanner final : public XmlReader::Parser {
 public:
  XmlScanner(ByteSource& source, XmlEvents& events, std::string head) : source_(source), events_(events) {
    size_t start = BomLength(head);
    size_t declaration = 0;
    ReadDeclaration(std::string_view(head).substr(start), &declaration);
    buffer_.resize(std::max(kChunk, head.size()));
    std::memcpy(buffer_.data(), head.data(), head.size());
    end_ = head.size();
    pos_ = line_pos_ = start + declaration;
    lines_ = 1 + CountLines(start, pos_);
    Bind("xml", std::string(kXmlNamespace));
  }

  bool Fill() override {
    if (finished_) return false;
    // A piece is read once what was read before has been scanned.
    if (!paused_ && !eof_ && !Read()) eof_ = true;
    paused_ = false;
    Scan();
    if (events_.stopped() || events_.doctype) return true;
    if (eof_ && !paused_) {
      Finish();
      finished_ = true;
    }
    return true;
  }

  int64_t line() const override { return lines_ + CountLines(line_pos_, pos_); }

 private:
  const unsigned char* At(size_t i) const { return reinterpret_cast<const unsigned char*>(buffer_.data()) + i; }
  std::string_view View(size_t from, size_t size) const { return std::string_view(buffer_.data() + from, size); }

  // Line breaks in [from, to): LF, CR LF and a lone CR, as expat counts.
  int64_t CountLines(size_t from, size_t to) const {
    int64_t n = 0;
    const char* b = buffer_.data();
    for (const char* p = b + from; (p = static_cast<const char*>(std::memchr(p, '\n', b + to - p))); ++p) ++n;
    for (const char* p = b + from; (p = static_cast<const char*>(std::memchr(p, '\r', b + to - p))); ++p)
      if (p + 1 >= b + end_ || p[1] != '\n') ++n;
    return n;
  }
  int64_t LineAt(size_t p) {
    lines_ += CountLines(line_pos_, p);
    line_pos_ = p;
    return lines_;
  }
  [[noreturn]] void Error(size_t at, const std::string& message) { throw XmlSyntaxError{LineAt(at), message}; }
  [[noreturn]] void Malformed(size_t at, const char* what) { Error(at, NotWellFormed(what)); }

  // Reads the next piece after what is left of the last; false at the end.
  bool Read() {
    if (pos_ > 0) {
      lines_ += CountLines(line_pos_, pos_);
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = line_pos_ = 0;
    }
    // What is left is one unfinished token (a text is handed out in pieces).
    if (end_ > kMaxXmlTag) Error(0, TagTooLong());
    if (buffer_.size() - end_ < kChunk) buffer_.resize(std::max(buffer_.size() * 2, end_ + kChunk));
    size_t n = source_.Read(buffer_.data() + end_, std::min(buffer_.size() - end_, kChunk));
    end_ += n;
    return n > 0;
  }

  // Scans the buffer up to its last whole token; in pull mode only until
  // kMaxQueued events wait, so that the queue stays small whatever a piece
  // holds (Fill goes on from there).
  void Scan() {
    while (pos_ < end_ && !events_.stopped() && !events_.doctype) {
      if (events_.wants_lines() && events_.events.size() >= kMaxQueued) {
        paused_ = true;
        return;
      }
      bool done;
      if (in_cdata_)
        done = ScanCdata();
      else if (buffer_[pos_] == '<')
        done = ScanMarkup();
      else if (depth_ == 0)
        done = ScanOutside();
      else if (buffer_[pos_] == '&')
        done = ScanReference();
      else
        done = ScanText();
      if (!done) {
        if (eof_) Malformed(pos_, in_cdata_ ? "unclosed CDATA section" : "unclosed token");
        return;
      }
    }
  }

  void Finish() {
    if (in_cdata_) Malformed(pos_, "unclosed CDATA section");
    if (depth_ > 0 || !seen_root_) Malformed(pos_, "no element found");
  }

  void EmitText(size_t from, size_t to) {
    if (to > from) events_.Text(View(from, to - from), events_.wants_lines() ? LineAt(from) : 0);
  }

  // Plain text inside an element, up to the next markup or reference.
  bool ScanText() {
    const unsigned char* b = At(0);
    size_t p = pos_, run = pos_, e = end_;
    for (;;) {
      while (p < e && !kTables.text[b[p]]) ++p;
      if (p >= e || b[p] == '<' || b[p] == '&') {
        EmitText(run, p);
        pos_ = p;
        return true;
      }
      unsigned char c = b[p];
      if (c == '\r') {
        if (p + 1 >= e && !eof_) return Pause(run, p);
        EmitText(run, p);
        events_.Text("\n", events_.wants_lines() ? LineAt(p) : 0);
        p += (p + 1 < e && b[p + 1] == '\n') ? 2 : 1;
        run = p;
      } else if (c == ']') {
        if (p + 2 >= e && !eof_) return Pause(run, p);
        if (p + 2 < e && b[p + 1] == ']' && b[p + 2] == '>') Malformed(p, "invalid token");
        ++p;
      } else if (c >= 0x80) {
        uint32_t code;
        int n = Utf8Sequence(b + p, b + e, &code);
        if (n == 0 && !eof_) return Pause(run, p);
        if (n <= 0) Malformed(p, n == 0 ? "partial character" : "invalid token");
        p += static_cast<size_t>(n);
      } else {
        Malformed(p, "invalid token");
      }
    }
  }
  // The buffer ends where the text needs a byte more: hands out what comes
  // before, and waits for the next piece.
  bool Pause(size_t run, size_t p) {
    EmitText(run, p);
    pos_ = p;
    return false;
  }

  // White space between the prolog's or epilog's markup.
  bool ScanOutside() {
    size_t p = pos_;
    while (p < end_ && IsXmlSpace(buffer_[p])) ++p;
    if (p == end_ && p > pos_ && buffer_[p - 1] == '\r' && !eof_) {  // its LF may come next: one line
      pos_ = p - 1;
      return false;
    }
    if (p < end_ && buffer_[p] != '<') Malformed(p, seen_root_ ? "junk after document element" : "syntax error");
    pos_ = p;
    return true;
  }

  // A character or entity reference in text: its character, handed out.
  bool ScanReference() {
    std::string out;
    size_t p = pos_;
    int r = ReadReference(&p, &out);
    if (r == 0) return false;
    events_.Text(out, events_.wants_lines() ? LineAt(pos_) : 0);
    pos_ = p;
    return true;
  }

  // The reference at *p ("&...;"), its character appended to `out`; 1 when
  // read, 0 when the buffer ends inside it. Moves *p past it.
  int ReadReference(size_t* at, std::string* out) {
    const unsigned char* b = At(0);
    size_t p = *at + 1, e = end_;
    if (p >= e) return 0;
    if (b[p] == '#') {
      ++p;
      bool hex = p < e && b[p] == 'x';
      if (hex) ++p;
      uint32_t code = 0;
      size_t digits = 0;
      for (; p < e; ++p, ++digits) {
        const char c = static_cast<char>(b[p]);
        const int d = hex ? HexDigitValue(c) : IsAsciiDigit(c) ? c - '0' : -1;
        if (d < 0) break;
        code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      if (p >= e) return 0;
      if (digits == 0 || b[p] != ';') Malformed(p, "invalid token");
      bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                     (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
      if (!allowed) Malformed(*at, "reference to invalid character number");
      AppendUtf8(*out, code);
      *at = p + 1;
      return 1;
    }
    size_t name = p;
    int r = ScanName(&p, false);
    if (r == 0) return 0;
    if (r < 0) Malformed(p, "invalid token");
    if (p >= e) return 0;
    if (b[p] != ';') Malformed(p, "invalid token");
    std::string_view n = View(name, p - name);
    char c;
    if (n == "lt")
      c = '<';
    else if (n == "gt")
      c = '>';
    else if (n == "amp")
      c = '&';
    else if (n == "quot")
      c = '"';
    else if (n == "apos")
      c = '\'';
    else
      Malformed(*at, "undefined entity");
    *out += c;
    *at = p + 1;
    return 1;
  }

  // A name at *p (an NCName, or with `qualified` a QName: at most one
  // colon, neither first nor last); moves *p past it. 1 when read, 0 when
  // the buffer ends inside it, -1 when no name starts there. *colon: the
  // prefix's length, 0 without one.
  int ScanName(size_t* at, bool qualified, size_t* colon = nullptr) {
    const unsigned char* b = At(0);
    size_t p = *at, e = end_;
    if (colon) *colon = 0;
    // Mostly an ASCII name without a prefix: one tight loop.
    if (p < e && kTables.name_start[b[p]]) {
      size_t q = p + 1;
      while (q < e && kTables.name[b[q]]) ++q;
      if (q < e && b[q] < 0x80 && b[q] != ':') {
        *at = q;
        return 1;
      }
    }
    bool start = true;
    for (;;) {
      if (p >= e) return 0;
      unsigned c = b[p];
      if (start ? kTables.name_start[c] : kTables.name[c]) {
        ++p;
      } else if (c >= 0x80) {
        uint32_t code;
        int n = Utf8Sequence(b + p, b + e, &code);
        if (n == 0) return 0;
        if (n < 0 || !(start ? IsNameStartCode(code) : IsNameCode(code))) {
          if (start) return -1;
          break;
        }
        p += static_cast<size_t>(n);
      } else if (c == ':' && qualified && !start && colon && *colon == 0) {
        *colon = p - *at;
        ++p;
        start = true;  // a name-start character must follow
        continue;
      } else {
        if (start) return -1;
        break;
      }
      start = false;
    }
    // A colon where a name cannot have one (a second, or in an NCName).
    if (p < e && b[p] == ':') return -1;
    *at = p;
    return 1;
  }

  bool ScanMarkup() {
    const char* b = buffer_.data();
    size_t p = pos_, e = end_;
    if (p + 1 >= e) return false;
    char c = b[p + 1];
    if (c == '/') return ScanEndTag();
    if (c == '?') return ScanPi();
    if (c != '!') return ScanStartTag();
    auto starts = [&](std::string_view s) { return View(p, std::min(e - p, s.size())) == s.substr(0, std::min(e - p, s.size())); };
    auto complete = [&](std::string_view s) { return e - p >= s.size(); };
    if (starts("<!--")) return complete("<!--") && ScanComment();
    if (depth_ > 0 && starts("<![CDATA[")) {
      if (!complete("<![CDATA[")) return false;
      in_cdata_ = true;
      cdata_line_ = events_.wants_lines() ? LineAt(p) : 0;
      pos_ = p + 9;
      return true;
    }
    if (depth_ == 0 && !seen_root_ && starts("<!DOCTYPE")) {
      if (!complete("<!DOCTYPE")) return false;
      events_.doctype = true;
      LineAt(p);
      return true;
    }
    Malformed(p, depth_ > 0 ? "invalid token" : "syntax error");
  }

  // The characters of a comment, processing instruction or CDATA section
  // from *p up to `delimiter` (checked); moves *p there. False when the
  // buffer ends first.
  bool ScanChars(size_t* at, char delimiter) {
    const unsigned char* b = At(0);
    size_t p = *at, e = end_;
    for (;;) {
      while (p < e && !kTables.chars[b[p]] && b[p] != static_cast<unsigned char>(delimiter)) ++p;
      if (p >= e) {
        *at = p;
        return false;
      }
      if (b[p] == static_cast<unsigned char>(delimiter)) {
        *at = p;
        return true;
      }
      if (b[p] < 0x80) Malformed(p, "invalid token");
      uint32_t code;
      int n = Utf8Sequence(b + p, b + e, &code);
      if (n == 0) {
        *at = p;
        return false;
      }
      if (n < 0) Malformed(p, "invalid token");
      p += static_cast<size_t>(n);
    }
  }

  bool ScanComment() {
    const char* b = buffer_.data();
    size_t p = pos_ + 4;
    for (;;) {
      if (!ScanChars(&p, '-')) return false;
      if (p + 1 >= end_) return false;
      if (b[p + 1] == '-') {
        if (p + 2 >= end_) return false;
        if (b[p + 2] != '>') Malformed(p, "invalid token");
        pos_ = p + 3;
        return true;
      }
      ++p;
    }
  }

  bool ScanPi() {
    const char* b = buffer_.data();
    size_t p = pos_ + 2;
    size_t target = p;
    int r = ScanName(&p, false);
    if (r == 0) return false;
    if (r < 0) Malformed(p, "invalid token");
    if (EqualsIgnoringCase(View(target, p - target), "xml"))
      Malformed(pos_, "XML or text declaration not at start of entity");
    if (p >= end_) return false;
    if (b[p] == '?') {
      if (p + 1 >= end_) return false;
      if (b[p + 1] != '>') Malformed(p, "invalid token");
    } else if (!IsXmlSpace(b[p])) {
      Malformed(p, "invalid token");
    }
    for (;;) {
      if (!ScanChars(&p, '?')) return false;
      if (p + 1 >= end_) return false;
      if (b[p + 1] == '>') {
        pos_ = p + 2;
        return true;
      }
      ++p;
    }
  }

  bool ScanCdata() {
    const unsigned char* b = At(0);
    size_t p = pos_, run = pos_, e = end_;
    auto emit = [&](size_t to) {
      if (to > run) events_.Text(View(run, to - run), cdata_line_);
    };
    for (;;) {
      while (p < e && !kTables.chars[b[p]] && b[p] != ']' && b[p] != '\r') ++p;
      if (p >= e) {
        emit(p);
        pos_ = p;
        return true;
      }
      if (b[p] == ']') {
        if (p + 2 >= e) {
          emit(p);
          pos_ = p;
          return false;
        }
        if (b[p + 1] == ']' && b[p + 2] == '>') {
          emit(p);
          pos_ = p + 3;
          in_cdata_ = false;
          return true;
        }
        ++p;
      } else if (b[p] == '\r') {
        if (p + 1 >= e && !eof_) {
          emit(p);
          pos_ = p;
          return false;
        }
        emit(p);
        events_.Text("\n", cdata_line_);
        p += (p + 1 < e && b[p + 1] == '\n') ? 2 : 1;
        run = p;
      } else if (b[p] >= 0x80) {
        uint32_t code;
        int n = Utf8Sequence(b + p, b + e, &code);
        if (n == 0) {
          emit(p);
          pos_ = p;
          return false;
        }
        if (n < 0) Malformed(p, "invalid token");
        p += static_cast<size_t>(n);
      } else {
        Malformed(p, "invalid token");
      }
    }
  }

  // A start tag (or an empty element's tag) whole in the buffer.
  bool ScanStartTag() {
    const unsigned char* b = At(0);
    size_t e = end_;
    size_t p = pos_ + 1, name = p, colon;
    int r = ScanName(&p, true, &colon);
    if (r == 0) return false;
    if (r < 0) Malformed(p, "invalid token");
    size_t name_size = p - name;
    raw_.clear();
    scratch_.clear();
    size_t empty_end = 0;
    for (;;) {
      size_t space = p;
      while (p < e && IsXmlSpace(static_cast<char>(b[p]))) ++p;
      if (p >= e) return false;
      if (b[p] == '>') {
        ++p;
        break;
      }
      if (b[p] == '/') {
        if (p + 1 >= e) return false;
        if (b[p + 1] != '>') Malformed(p, "invalid token");
        empty_end = p;
        p += 2;
        break;
      }
      if (p == space) Malformed(p, "invalid token");
      RawAttribute& a = raw_.emplace_back();  // built in place: a copy would stall on its halves
      a.name = p;
      r = ScanName(&p, true, &a.colon);
      if (r == 0) return false;
      if (r < 0) Malformed(p, "invalid token");
      a.name_size = p - a.name;
      while (p < e && IsXmlSpace(static_cast<char>(b[p]))) ++p;
      if (p >= e) return false;
      if (b[p] != '=') Malformed(p, "invalid token");
      ++p;
      while (p < e && IsXmlSpace(static_cast<char>(b[p]))) ++p;
      if (p >= e) return false;
      if (b[p] != '"' && b[p] != '\'') Malformed(p, "invalid token");
      if (!ScanValue(&p, &a)) return false;
    }
    if (depth_ == 0 && seen_root_) Malformed(pos_, "junk after document element");
    StartElement(name, name_size, colon, empty_end);
    if (!events_.stopped()) pos_ = p;  // else the tag's line is the failure's
    return true;
  }

  // An attribute value at *p (its opening quote); moves *p past the closing
  // one. Plain values stay in the buffer; others are decoded into scratch_.
  bool ScanValue(size_t* at, RawAttribute* a) {
    const unsigned char* b = At(0);
    size_t e = end_;
    unsigned char quote = b[*at];
    size_t p = *at + 1, run = p;
    a->value = p;
    a->decoded = false;
    size_t decoded_from = scratch_.size();
    auto decode = [&] {
      if (!a->decoded) {
        a->decoded = true;
        decoded_from = scratch_.size();
      }
    };
    for (;;) {
      while (p < e && !kTables.value[b[p]]) ++p;
      if (p >= e) return false;
      unsigned char c = b[p];
      if (c == quote) break;
      if (c == '"' || c == '\'') {
        ++p;
        continue;
      }
      if (c >= 0x80) {
        uint32_t code;
        int n = Utf8Sequence(b + p, b + e, &code);
        if (n == 0) return false;
        if (n < 0) Malformed(p, "invalid token");
        p += static_cast<size_t>(n);
        continue;
      }
      if (c == '<' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) Malformed(p, "invalid token");
      decode();
      scratch_.append(View(run, p - run));
      if (c == '&') {
        int r = ReadReference(&p, &scratch_);
        if (r == 0) return false;
      } else {  // white space: one space, CR LF included
        if (c == '\r') {
          if (p + 1 >= e) return false;
          if (b[p + 1] == '\n') ++p;
        }
        scratch_ += ' ';
        ++p;
      }
      run = p;
    }
    if (a->decoded) {
      scratch_.append(View(run, p - run));
      a->value = decoded_from;
      a->value_size = scratch_.size() - decoded_from;
    } else {
      a->value_size = p - a->value;
    }
    *at = p + 1;
    return true;
  }

  // Whether an attribute may be a namespace declaration ("xmlns", "xmlns:p").
  bool IsXmlns(const RawAttribute& a) const {
    return (a.name_size == 5 || a.colon == 5) && buffer_[a.name] == 'x' && View(a.name, 5) == "xmlns";
  }

  std::string_view ValueOf(const RawAttribute& a) const {
    return a.decoded ? std::string_view(scratch_).substr(a.value, a.value_size) : View(a.value, a.value_size);
  }

  // The tag is whole: bindings, checks, the event.
  // `empty_end`: where an empty element's "/>" is (0 for a start tag).
  void StartElement(size_t name, size_t name_size, size_t colon, size_t empty_end) {
    bool empty = empty_end != 0;
    size_t mark = bindings_.size();
    // The attributes as the events give them (namespace declarations left
    // out), then the declarations: they apply to the tag's own names.
    bool prefixed = false, declares = false;
    attributes_.clear();
    for (const RawAttribute& a : raw_) {
      if (IsXmlns(a)) {
        declares = true;
        continue;
      }
      prefixed |= a.colon != 0;
      size_t skip = a.colon ? a.colon + 1 : 0;
      attributes_.push_back({View(a.name + skip, a.name_size - skip), ValueOf(a)});
    }
    if (declares)
      for (const RawAttribute& a : raw_)
        if (IsXmlns(a)) Declare(a.colon ? View(a.name + 6, a.name_size - 6) : std::string_view(), ValueOf(a));
    CheckDuplicates(prefixed);  // and that every attribute's prefix is bound
    const std::string* ns = colon ? Lookup(View(name, colon)) : default_ns_;
    if (!ns) Malformed(name, "unbound prefix");
    std::string_view local = View(name + (colon ? colon + 1 : 0), name_size - (colon ? colon + 1 : 0));
    int64_t line = events_.wants_lines() ? LineAt(pos_) : 0;
    seen_root_ = true;
    events_.Start(*ns, local, attributes_, line);
    if (empty) {
      if (events_.stopped()) return;
      events_.End(*ns, local, events_.wants_end_line() ? LineAt(empty_end) : 0);
      Unbind(mark);
      return;
    }
    open_.push_back(Open{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name_size),
                         static_cast<uint32_t>(colon ? colon + 1 : 0), ns, mark});
    names_.append(View(name, name_size));
    ++depth_;
    if (names_.size() + open_.size() * sizeof(Open) + binding_bytes_ > kMaxXmlParserMemory)
      Error(pos_, NeedsMoreMemory("its elements nest too deep"));
  }

  // Two attributes of one name, or (prefixed ones) of one namespace and
  // local name.
  void CheckDuplicates(bool prefixed) {
    size_t n = raw_.size();
    if (n < 2) {
      if (n == 1 && prefixed && !Lookup(View(raw_[0].name, raw_[0].colon))) Malformed(raw_[0].name, "unbound prefix");
      return;
    }
    auto name = [&](size_t i) { return View(raw_[i].name, raw_[i].name_size); };
    if (n <= 16) {
      const char* b = buffer_.data();
      for (size_t i = 1; i < n; ++i)
        for (size_t j = 0; j < i; ++j) {
          const RawAttribute &x = raw_[i], &y = raw_[j];
          if (x.name_size == y.name_size && b[x.name] == b[y.name] && name(i) == name(j))
            Malformed(x.name, "duplicate attribute");
        }
    } else {
      std::unordered_set<std::string_view> seen;
      for (size_t i = 0; i < n; ++i)
        if (!seen.insert(name(i)).second) Malformed(raw_[i].name, "duplicate attribute");
    }
    if (!prefixed) return;
    // By namespace and local name: compared in place for a few, hashed for
    // many.
    expanded_.clear();
    for (const RawAttribute& a : raw_) {
      std::string_view q = View(a.name, a.name_size);
      if (!a.colon || IsXmlns(a)) continue;
      const std::string* uri = Lookup(q.substr(0, a.colon));
      if (!uri) Malformed(a.name, "unbound prefix");
      expanded_.push_back({uri, q.substr(a.colon + 1), a.name});
    }
    if (expanded_.size() <= 16) {
      for (size_t i = 1; i < expanded_.size(); ++i)
        for (size_t j = 0; j < i; ++j)
          if (expanded_[i].local == expanded_[j].local && *expanded_[i].uri == *expanded_[j].uri)
            Malformed(expanded_[i].at, "duplicate attribute");
      return;
    }
    std::unordered_set<std::string> seen;
    for (const Expanded& x : expanded_)
      if (!seen.insert(*x.uri + '\x01' + std::string(x.local)).second) Malformed(x.at, "duplicate attribute");
  }

  void Declare(std::string_view prefix, std::string_view uri) {
    if (prefix == "xmlns") Malformed(pos_, "reserved prefix (xmlns) must not be declared or undeclared");
    if (prefix == "xml" && uri != kXmlNamespace)
      Malformed(pos_, "reserved prefix (xml) must not be undeclared or bound to another namespace name");
    if (prefix != "xml" && (uri == kXmlNamespace || uri == kXmlnsNamespace))
      Malformed(pos_, "prefix must not be bound to one of the reserved namespace names");
    if (!prefix.empty() && uri.empty()) Malformed(pos_, "must not undeclare prefix");
    Bind(prefix, std::string(uri));
  }

  void Bind(std::string_view prefix, std::string uri) {
    auto it = top_.find(prefix);
    long previous = it == top_.end() ? -1 : it->second;
    binding_bytes_ += prefix.size() + uri.size() + sizeof(Binding);
    bindings_.push_back(Binding{std::string(prefix), std::move(uri), previous});
    long index = static_cast<long>(bindings_.size()) - 1;
    if (it == top_.end())
      top_.emplace(std::string(prefix), index);
    else
      it->second = index;
    if (prefix.empty()) default_ns_ = bindings_.back().uri.empty() ? &kNoNamespace : &bindings_.back().uri;
    cached_prefix_.clear();
    cached_ = nullptr;
  }

  // Undoes the bindings made since `mark`.
  void Unbind(size_t mark) {
    if (bindings_.size() != mark) UnbindSlow(mark);
  }
  void UnbindSlow(size_t mark) {
    while (bindings_.size() > mark) {
      Binding& b = bindings_.back();
      binding_bytes_ -= b.prefix.size() + b.uri.size() + sizeof(Binding);
      auto it = top_.find(b.prefix);
      if (b.previous < 0)
        top_.erase(it);
      else
        it->second = b.previous;
      if (b.prefix.empty())
        default_ns_ = b.previous < 0 || bindings_[static_cast<size_t>(b.previous)].uri.empty()
                          ? &kNoNamespace
                          : &bindings_[static_cast<size_t>(b.previous)].uri;
      bindings_.pop_back();
    }
    cached_prefix_.clear();
    cached_ = nullptr;
  }

  // The namespace a prefix is bound to; null when it is not.
  const std::string* Lookup(std::string_view prefix) {
    if (cached_ && prefix == cached_prefix_) return cached_;
    auto it = top_.find(prefix);
    if (it == top_.end()) return nullptr;
    const std::string* uri = &bindings_[static_cast<size_t>(it->second)].uri;
    cached_prefix_.assign(prefix);
    cached_ = uri;
    return uri;
  }

  bool ScanEndTag() {
    const unsigned char* b = At(0);
    size_t p = pos_ + 2, name = p, colon;
    // Mostly the open element's name follows, then '>': compared, not scanned.
    bool same = depth_ > 0 && SameBytes(p, open_.back()) &&
                (b[p + open_.back().size] == '>' || IsXmlSpace(b[p + open_.back().size]));
    if (same) {
      p += open_.back().size;
    } else {
      int r = ScanName(&p, true, &colon);
      if (r == 0) return false;
      if (r < 0) Malformed(p, "invalid token");
    }
    size_t name_size = p - name;
    while (p < end_ && IsXmlSpace(static_cast<char>(b[p]))) ++p;
    if (p >= end_) return false;
    if (b[p] != '>') Malformed(p, "invalid token");
    if (depth_ == 0) Malformed(pos_, seen_root_ ? "junk after document element" : "syntax error");
    const Open& o = open_.back();
    if (!same && View(name, name_size) != std::string_view(names_).substr(o.offset, o.size))
      Malformed(pos_, "mismatched tag");
    std::string_view local = View(name + o.local, name_size - o.local);
    events_.End(*o.ns, local, events_.wants_end_line() ? LineAt(pos_) : 0);
    Unbind(o.bindings);
    names_.resize(o.offset);
    open_.pop_back();
    --depth_;
    pos_ = p + 1;
    return true;
  }

  // Whether the buffer holds the open element's name at p, and a byte more.
  bool SameBytes(size_t p, const Open& o) const {
    if (p + o.size >= end_) return false;
    const char* a = buffer_.data() + p;
    const char* n = names_.data() + o.offset;
    for (uint32_t i = 0; i < o.size; ++i)
      if (a[i] != n[i]) return false;
    return true;
  }

  static const std::string kNoNamespace;

  ByteSource& source_;
  XmlEvents& events_;
  std::vector<char> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false, finished_ = false;
  bool paused_ = false;  // Scan stopped with whole tokens left in the buffer
  int64_t lines_ = 1;    // the line at line_pos_
  size_t line_pos_ = 0;  // in the buffer
  int depth_ = 0;
  bool seen_root_ = false;
  bool in_cdata_ = false;
  int64_t cdata_line_ = 0;
  std::vector<RawAttribute> raw_;
  struct Expanded {
    const std::string* uri;
    std::string_view local;
    size_t at;
  };
  std::vector<Expanded> expanded_;  // a tag's prefixed attributes
  std::string scratch_;
  std::vector<XmlAttribute> attributes_;
  std::string names_;
  std::vector<Open> open_;
  std::deque<Binding> bindings_;
  std::unordered_map<std::string, long, StringHash, std::equal_to<>> top_;
  size_t binding_bytes_ = 0;
  const std::string* default_ns_ = &kNoNamespace;
  std::string cached_prefix_;
  const std::string* cached_ = nullptr;
};

const std::string XmlScanner::kNoNamespace;

}  // namespace

std::string ReadXmlHead(ByteSource& source) {
  std::string head;
  char buffer[4096];
  while (head.size() < 1024 && head.find('>') == std::string::npos) {
    size_t n = source.Read(buffer, sizeof buffer);
    if (n == 0) break;
    head.append(buffer, n);
  }
  return head;
}

bool ScannerReads(std::string_view head, const char* encoding) {
  if (head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 2) == "\xFF\xFE") return false;
  if (head.find('\0') < 4) return false;  // UTF-16 or UTF-32 without a mark
  size_t length;
  Declaration d = ReadDeclaration(head.substr(BomLength(head)), &length);
  if (d == Declaration::kUnsure) return false;
  if (encoding) return EqualsIgnoringCase(encoding, "UTF-8");
  return d != Declaration::kOther;
}

std::unique_ptr<XmlReader::Parser> MakeXmlScanner(ByteSource& source, XmlEvents& events, std::string head) {
  return std::make_unique<XmlScanner>(source, events, std::move(head));
}

}  // namespace wolist::xl
