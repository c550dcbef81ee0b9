// Cell values and their conversion to text.
//
// A Value is what a cell holds: nothing, a text, a number, a boolean, a date
// (a serial day number in the 1900 date system whose cell format is a date
// format) or an error code. Texts are UTF-8 throughout the program.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "spreadsheet/regional.h"

namespace wolist::xl {

enum class ValueType : uint8_t { kEmpty, kText, kNumber, kBoolean, kDate, kError };

// BIFF error codes, shared by every file format.
enum class ErrorCode : uint8_t {
  kNull = 0x00,     // #NULL!
  kDiv0 = 0x07,     // #DIV/0!
  kValue = 0x0F,    // #VALUE!
  kRef = 0x17,      // #REF!
  kName = 0x1D,     // #NAME?
  kNum = 0x24,      // #NUM!
  kNA = 0x2A,       // #N/A
  kGettingData = 0x2B,  // #GETTING_DATA
};

// The spreadsheet text of an error code ("#N/A"); "#ERR" for an unknown code.
std::string_view ErrorText(uint8_t code);
// The code of an error text ("#DIV/0!" -> 0x07); false when it is none.
bool ErrorFromText(std::string_view text, uint8_t* code);

// 12 bytes, aligned to 4: the type and either the number or a
// reference-counted text, so that a cell (workbook.h) takes 16 bytes and
// cells that show the same shared string (as .xls and .xlsx files share
// them) hold one copy of it. A text is one block of the block pool
// (block_pool.h): an 8-byte header and its bytes, so a short text such as a
// number's or a date's takes 16 or 32 bytes.
// Copies share the text; a Value must not be shared between threads.
class Value {
 public:
  Value() = default;
  Value(const Value& o) : type_(o.type_) {
    CopyBits(o);
    if (type_ == ValueType::kText) ++rep()->refs;
  }
  Value(Value&& o) noexcept : type_(o.type_) {
    CopyBits(o);
    o.type_ = ValueType::kEmpty;
  }
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value copy(o);
      Swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Value moved(std::move(o));
    Swap(moved);
    return *this;
  }
  ~Value() {
    if (type_ == ValueType::kText && --rep()->refs == 0) FreeText(rep());
  }

  static Value Text(std::string_view text);
  static Value Number(double number);
  static Value Boolean(bool b);
  // serial: days since 1899-12-30 (the 1900 date system as spreadsheets count it).
  static Value Date(double serial);
  static Value Error(uint8_t code);

  ValueType type() const { return type_; }
  bool is_empty() const { return type_ == ValueType::kEmpty; }
  // The text of a kText value; "" for every other type. Valid while a value
  // holding the text lives.
  std::string_view text() const {
    if (type_ != ValueType::kText) return {};
    const TextRep* r = rep();
    return std::string_view(reinterpret_cast<const char*>(r + 1), r->size);
  }
  // The address of a kText value's text, the same for every value that
  // shares it, nullptr for other types: a key for memos of what a text
  // gives (its shared-string index, its width), valid while a value holding
  // the text lives.
  const void* text_identity() const { return type_ == ValueType::kText ? rep() : nullptr; }
  // Valid for kNumber, kDate (serial), kBoolean (0 or 1).
  double number() const {
    if (type_ == ValueType::kText) return 0;
    double d;
    std::memcpy(&d, bits_, sizeof d);
    return d;
  }
  bool boolean() const { return number() != 0; }
  uint8_t error_code() const { return static_cast<uint8_t>(number()); }

  bool operator==(const Value& o) const {
    if (type_ != o.type_) return false;
    if (type_ == ValueType::kText) return rep() == o.rep() || text() == o.text();
    return number() == o.number();
  }

 private:
  // The header of a text block; the text's bytes follow it.
  struct TextRep {
    uint32_t refs;
    uint32_t size;
  };
  static void FreeText(TextRep* rep) noexcept;
  TextRep* rep() const {
    TextRep* p;
    std::memcpy(&p, bits_, sizeof p);
    return p;
  }
  void SetBits(const void* src) { std::memcpy(bits_, src, sizeof bits_); }
  void CopyBits(const Value& o) { std::memcpy(bits_, o.bits_, sizeof bits_); }
  void Swap(Value& o) noexcept {
    std::swap(type_, o.type_);
    uint32_t tmp[2];
    std::memcpy(tmp, bits_, sizeof tmp);
    std::memcpy(bits_, o.bits_, sizeof tmp);
    std::memcpy(o.bits_, tmp, sizeof tmp);
  }
  ValueType type_ = ValueType::kEmpty;
  // The number (a double) or the TextRep pointer, as raw bits: two 32-bit
  // words keep the value 4-aligned, so it packs into a cell.
  uint32_t bits_[2] = {0, 0};
};
static_assert(sizeof(Value) == 12 && alignof(Value) == 4);

// Raised when a value has no text form (an error value). The message names
// the value; callers that know the cell add where it stands.
class ValueConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number as text: up to 15 significant digits, no trailing zeros, plain
// notation for 1e-4 <= |x| < 1e15 (an integer has no decimal point),
// exponent form ("1.5E+20", "1E-05") otherwise.
std::string NumberAsText(double x);

// Value as text under the regional settings:
//   empty -> "", text unchanged, number per NumberAsText, boolean "TRUE"/"FALSE",
//   date -> "YYYY/M/D" with the regional separator, plus " H:MM:SS" when it
//   has a time of day. An error value throws ValueConversionError.
std::string ValueAsText(const Value& v, const Regional& regional);
// The same, appended to `out` (no temporary string; for indexes).
void AppendValueAsText(const Value& v, const Regional& regional, std::string& out);

}  // namespace wolist::xl
