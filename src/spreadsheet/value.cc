#include "spreadsheet/value.h"

#include "spreadsheet/block_pool.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace wolist::xl {

namespace {

struct ErrorName {
  uint8_t code;
  std::string_view text;
};
constexpr ErrorName kErrors[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"},
};

}  // namespace

std::string_view ErrorText(uint8_t code) {
  for (const ErrorName& e : kErrors) {
    if (e.code == code) return e.text;
  }
  return "#ERR";
}

bool ErrorFromText(std::string_view text, uint8_t* code) {
  for (const ErrorName& e : kErrors) {
    if (e.text == text) {
      if (code) *code = e.code;
      return true;
    }
  }
  return false;
}

Value Value::Text(std::string_view text) {
  if (text.size() > UINT32_MAX - sizeof(TextRep)) throw std::length_error("text too long for a cell");
  Value v;
  TextRep* rep = new (PoolAllocate(sizeof(TextRep) + text.size())) TextRep{1, static_cast<uint32_t>(text.size())};
  if (!text.empty()) std::memcpy(rep + 1, text.data(), text.size());
  v.SetBits(&rep);
  v.type_ = ValueType::kText;
  return v;
}

void Value::FreeText(TextRep* rep) noexcept {
  PoolFree(rep, sizeof(TextRep) + rep->size);
}

Value Value::Number(double number) {
  Value v;
  v.type_ = ValueType::kNumber;
  v.SetBits(&number);
  return v;
}

Value Value::Boolean(bool b) {
  Value v;
  const double n = b ? 1 : 0;
  v.type_ = ValueType::kBoolean;
  v.SetBits(&n);
  return v;
}

Value Value::Date(double serial) {
  Value v;
  v.type_ = ValueType::kDate;
  v.SetBits(&serial);
  return v;
}

Value Value::Error(uint8_t code) {
  Value v;
  const double n = code;
  v.type_ = ValueType::kError;
  v.SetBits(&n);
  return v;
}

namespace {

// Appends the digits of n (n >= 0).
void AppendInt(std::string& out, int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void AppendTwoDigits(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}

// Significant digits (no trailing zeros) and decimal exponent of x rounded
// to 15 significant digits; x is finite and non-zero.
void Significant15(double x, std::string* digits, int* exponent) {
  char buf[40];
  // The shortest representation that reads back as x: when it has at most
  // 15 digits it is also x rounded to 15 digits. Otherwise round explicitly.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view s(buf, r.ptr - buf);
  size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  if (mantissa.size() > 16) {  // more than 15 digits plus the point
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    s = std::string_view(buf, r.ptr - buf);
    e = s.find('e');
    mantissa = s.substr(0, e);
  }
  digits->clear();
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') *digits += c;
  }
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), *exponent);
}

void AppendNumber(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-INF" : "INF";
    return;
  }
  if (x == 0) {  // also -0
    out += '0';
    return;
  }
  // Integers below 1e15 are exact: print them directly.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    if (x < 0) out += '-';
    AppendInt(out, static_cast<int64_t>(std::fabs(x)));
    return;
  }
  const double magnitude = std::fabs(x);
  // Amounts with up to four decimals, most of what sheets hold: for the
  // fewest decimals k with x == n / 10^k, n's digits are the shortest text
  // that reads back as x (below 1E+11 doubles lie closer together than
  // 1E-4, so no other n of k decimals would do).
  if (magnitude < 1e11) {
    static constexpr double kScale[] = {10, 100, 1000, 10000};
    for (int k = 0; k < 4; ++k) {
      const double scaled = magnitude * kScale[k];
      if (scaled != std::trunc(scaled) || scaled / kScale[k] != magnitude) continue;
      const auto n = static_cast<int64_t>(scaled);
      const auto unit = static_cast<int64_t>(kScale[k]);
      if (x < 0) out += '-';
      AppendInt(out, n / unit);
      out += '.';
      char digits[4];
      int64_t fraction = n % unit;
      int count = k + 1;
      for (int d = count - 1; d >= 0; --d, fraction /= 10) digits[d] = static_cast<char>('0' + fraction % 10);
      while (count > 1 && digits[count - 1] == '0') --count;
      out.append(digits, count);
      return;
    }
  }
  // Between 1E-4 and 1E+15 the shortest text that reads back as x, in plain
  // notation, is the answer when it has at most 15 significant digits.
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    int significant = 0;
    bool leading = true;
    for (const char* p = buf; p < r.ptr; ++p) {
      if (*p < '0' || *p > '9' || (leading && *p == '0')) continue;
      leading = false;
      ++significant;
    }
    if (r.ec == std::errc() && significant <= 15) {
      out.append(buf, r.ptr);
      return;
    }
  }
  // Otherwise the value rounded to 15 digits decides between plain and
  // exponent notation (999999999999999.9 shows as "1E+15").
  std::string digits;
  int exponent = 0;
  Significant15(std::fabs(x), &digits, &exponent);
  if (x < 0) out += '-';
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "E-" : "E+";
  int e = std::abs(exponent);
  if (e < 100) {
    AppendTwoDigits(out, e);
  } else {
    AppendInt(out, e);
  }
}

void AppendDate(std::string& out, double serial, const Regional& regional) {
  CivilDateTime c = CivilFromSerial(serial);
  const bool has_time = c.hour != 0 || c.minute != 0 || c.second != 0;
  // A time without a day (serial below 1 after rounding) shows as the time
  // alone, as a time-of-day cell does.
  const double rounded = std::round(serial * 86400.0) / 86400.0;
  if (rounded >= 0 && rounded < 1) {
    AppendInt(out, c.hour);
    out += ':';
    AppendTwoDigits(out, c.minute);
    out += ':';
    AppendTwoDigits(out, c.second);
    return;
  }
  if (c.year < 0) {
    out += '-';
    AppendInt(out, -static_cast<int64_t>(c.year));
  } else {
    AppendInt(out, c.year);
  }
  out += regional.date_separator;
  AppendInt(out, c.month);
  out += regional.date_separator;
  AppendInt(out, c.day);
  if (has_time) {
    out += ' ';
    AppendInt(out, c.hour);
    out += ':';
    AppendTwoDigits(out, c.minute);
    out += ':';
    AppendTwoDigits(out, c.second);
  }
}

}  // namespace

std::string NumberAsText(double x) {
  std::string out;
  AppendNumber(out, x);
  return out;
}

void AppendValueAsText(const Value& v, const Regional& regional, std::string& out) {
  switch (v.type()) {
    case ValueType::kEmpty:
      return;
    case ValueType::kText:
      out += v.text();
      return;
    case ValueType::kNumber:
      AppendNumber(out, v.number());
      return;
    case ValueType::kBoolean:
      out += v.boolean() ? "TRUE" : "FALSE";
      return;
    case ValueType::kDate:
      AppendDate(out, v.number(), regional);
      return;
    case ValueType::kError:
      throw ValueConversionError("the error value " + std::string(ErrorText(v.error_code())) +
                                 ", which has no text form");
  }
}

std::string ValueAsText(const Value& v, const Regional& regional) {
  std::string out;
  AppendValueAsText(v, regional, out);
  return out;
}

}  // namespace wolist::xl
