// Code 39 bar patterns for "DD.pdf".
//
// EncodeCode39 turns a value into its symbol, start and stop characters
// included, as alternating bar and space widths in narrow modules: a bar
// first, narrow elements 1 module, wide ones kCode39Wide. The pattern comes
// from libzint, which upper-cases letters. Quiet zones are the drawer's.
#pragma once

#include <string>
#include <vector>

namespace wolist {

inline constexpr int kCode39Wide = 3;

struct Code39 {
  std::vector<int> runs;  // bar, space, bar, ..., bar
  int modules = 0;        // sum of runs
};

enum class Code39Result {
  kOk,
  kInvalid,  // a character outside Code 39
  kTooLong,  // more characters than the encoder takes
  kFailed,   // anything else; `cause` says what
};

// On kOk fills `out`; otherwise sets `cause` to libzint's or this code's
// reason and leaves `out` alone.
Code39Result EncodeCode39(const std::string& value, Code39* out, std::string* cause);

}  // namespace wolist
