#include "spreadsheet/value.h"

#include <cmath>
#include <cstdio>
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

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return n < 10 ? "0" + s : s;
}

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

Value Value::Text(std::string text) {
  Value v;
  v.type_ = ValueType::kText;
  v.text_ = std::move(text);
  return v;
}

Value Value::Number(double number) {
  Value v;
  v.type_ = ValueType::kNumber;
  v.number_ = number;
  return v;
}

Value Value::Boolean(bool b) {
  Value v;
  v.type_ = ValueType::kBoolean;
  v.number_ = b ? 1 : 0;
  return v;
}

Value Value::Date(double serial) {
  Value v;
  v.type_ = ValueType::kDate;
  v.number_ = serial;
  return v;
}

Value Value::Error(uint8_t code) {
  Value v;
  v.type_ = ValueType::kError;
  v.number_ = code;
  return v;
}

std::string NumberAsText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";  // also -0

  // Round to 15 significant digits first: the rounded value decides between
  // plain and exponent notation (999999999999999.9 shows as "1E+15").
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", x);  // "-d.dddddddddddddde+XX"
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  out += TwoDigits(std::abs(exponent));
  return out;
}

std::string ValueAsText(const Value& v, const Regional& regional) {
  switch (v.type()) {
    case ValueType::kEmpty:
      return "";
    case ValueType::kText:
      return v.text();
    case ValueType::kNumber:
      return NumberAsText(v.number());
    case ValueType::kBoolean:
      return v.boolean() ? "TRUE" : "FALSE";
    case ValueType::kDate: {
      CivilDateTime c = CivilFromSerial(v.number());
      bool has_time = c.hour != 0 || c.minute != 0 || c.second != 0;
      std::string time = has_time ? std::to_string(c.hour) + ":" + TwoDigits(c.minute) + ":" + TwoDigits(c.second)
                                  : std::string();
      // A time without a day (serial below 1 after rounding) shows as the
      // time alone, as a time-of-day cell does.
      double rounded = std::round(v.number() * 86400.0) / 86400.0;
      if (rounded >= 0 && rounded < 1) return has_time ? time : "0:00:00";
      std::string text = FormatDate(v.number(), "YYYY/M/D", regional);
      if (has_time) text += " " + time;
      return text;
    }
    case ValueType::kError:
      throw ValueConversionError("the error value " + std::string(ErrorText(v.error_code())) +
                                 ", which has no text form");
  }
  return "";
}

}  // namespace wolist::xl
