/*
 * Has libzint lay the value out as a vector drawing and reads the bar and space widths back from
 * its rectangles. The rectangles are sorted and merged into separate bars, the narrowest bar gives
 * the unit, and gaps and bars in turn are rounded to whole units. The pattern is built in a local
 * and moved to the caller only once the last run has passed.
 */
#include "barcode/code39.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace wolist {

Code39Result EncodeCode39(const std::string& value, Code39* out, std::string* cause) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) {
    *cause = "out of memory";
    return Code39Result::kFailed;
  }
  sym->symbology = BARCODE_CODE39;
  sym->show_hrt = 0;
  int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(value.data()),
                                             static_cast<int>(value.size()), 0);
  // Codes below ZINT_ERROR are warnings, with which the symbol is still drawn.
  if (rc >= ZINT_ERROR) {
    *cause = sym->errtxt;
    if (rc == ZINT_ERROR_INVALID_DATA) return Code39Result::kInvalid;
    if (rc == ZINT_ERROR_TOO_LONG) return Code39Result::kTooLong;
    return Code39Result::kFailed;
  }
  // libzint draws wide elements 2 modules wide, as rectangles that may touch;
  // merged, their edges give the run widths.
  std::vector<std::pair<double, double>> bars;
  for (const zint_vector_rect* r = sym->vector ? sym->vector->rectangles : nullptr; r; r = r->next) {
    if (r->colour == -1 && r->width > 0) bars.emplace_back(r->x, r->x + r->width);
  }
  std::sort(bars.begin(), bars.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& b : bars) {
    if (!merged.empty() && b.first - merged.back().second < 1e-3) {
      // The max keeps the end from moving back when the new rectangle lies inside the last bar.
      merged.back().second = std::max(merged.back().second, b.second);
    } else {
      merged.push_back(b);
    }
  }
  double unit = 0;
  for (const auto& b : merged) unit = unit == 0 ? b.second - b.first : std::min(unit, b.second - b.first);
  if (merged.empty() || unit <= 0) {
    *cause = "libzint gave no bars";
    return Code39Result::kFailed;
  }
  Code39 code;
  auto add_run = [&](double width) {
    // With unit 2, a width of 4 gives m = 2 and is stored as 3 modules; a width of 6 gives m = 3
    // and is refused.
    long m = std::lround(width / unit);
    if (m != 1 && m != 2) return false;
    code.runs.push_back(m == 1 ? 1 : kCode39Wide);
    code.modules += code.runs.back();
    return true;
  };
  for (size_t i = 0; i < merged.size(); ++i) {
    if ((i > 0 && !add_run(merged[i].first - merged[i - 1].second)) || !add_run(merged[i].second - merged[i].first)) {
      *cause = "libzint gave a pattern that is not Code 39";
      return Code39Result::kFailed;
    }
  }
  *out = std::move(code);
  return Code39Result::kOk;
}

}  // namespace wolist
