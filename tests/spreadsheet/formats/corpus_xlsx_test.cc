// Every .xlsx of the shared corpus read cell by cell against its oracle (the
// reading of openpyxl, an independent reader; see the corpus MANIFEST.md).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"
#include "support/support.h"

namespace wolist::xl {
namespace {

namespace fs = std::filesystem;

// The oracles flattened by Python's json module into tab-separated lines,
// texts in hex so that no character needs escaping:
//   F file | E error | D datemode | S index name | C sheet row col type value
//   X sheet row col type value   (xlrd's reading where openpyxl left "_xHHHH_" escapes)
constexpr const char* kFlatten = R"(
import json, sys
def h(s): return s.encode('utf-8', 'surrogatepass').hex()
def v(t, x):
    if t == 'bool': return '1' if x else '0'
    if t == 'number': return repr(float(x))
    return h(x)
for path in sys.argv[1:]:
    o = json.load(open(path, encoding='utf-8'))
    print('F\t' + o['file'])
    if 'error' in o:
        print('E\t' + h(o['error']))
        continue
    print('D\t%d' % o.get('datemode', 0))
    for sh in o['sheets']:
        print('S\t%d\t%s' % (sh['index'], h(sh['name'])))
        for c in sh['cells']:
            t = c[2]
            val = repr(float(c[4])) if t == 'date' else v(t, c[3])
            print('C\t%d\t%d\t%d\t%s\t%s' % (sh['index'], c[0], c[1], t, val))
    for ex in (o.get('crosscheck_xlrd') or {}).get('examples', []):
        a, b = ex[3], ex[4]
        if a and b and a[0] == 'text' and '_x' in a[1]:
            print('X\t%d\t%d\t%d\t%s\t%s' % (ex[0], ex[1], ex[2], b[0], v(b[0], b[1])))
)";

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct OracleCell {
  std::string type, value;  // value: text, "0"/"1", error text, or the number (date: its serial)
};

struct Oracle {
  std::string error;
  int datemode = 0;
  std::vector<std::string> sheet_names;
  std::map<std::tuple<int, int, int>, OracleCell> cells;  // (sheet, row, col)
};

std::map<std::string, Oracle> LoadOracles(const std::vector<std::string>& paths) {
  test::CommandResult r = test::RunPython(kFlatten, paths);
  if (r.exit_code != 0) throw std::runtime_error("oracle flattening failed: " + r.err);
  std::map<std::string, Oracle> out;
  Oracle* cur = nullptr;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    if (f[0] == "F") cur = &out[f[1]];
    else if (f[0] == "E") cur->error = Unhex(f[1]);
    else if (f[0] == "D") cur->datemode = std::stoi(f[1]);
    else if (f[0] == "S") cur->sheet_names.push_back(Unhex(f[2]));
    else if (f[0] == "C" || f[0] == "X") {
      const std::string& t = f[4];
      std::string value = (t == "number" || t == "date" || t == "bool") ? f[5] : Unhex(f[5]);
      cur->cells[{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])}] = OracleCell{t, value};
    }
  }
  return out;
}

double ToDouble(const std::string& s) {
  double d = 0;
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

// "" when the value agrees with the oracle's, else a description.
std::string Compare(const Value& v, const OracleCell& o, int datemode) {
  auto describe = [&]() -> std::string {
    switch (v.type()) {
      case ValueType::kEmpty: return "empty";
      case ValueType::kText: return "text '" + v.text() + "'";
      case ValueType::kNumber: return "number " + NumberAsText(v.number());
      case ValueType::kBoolean: return v.boolean() ? "TRUE" : "FALSE";
      case ValueType::kDate: return "date " + NumberAsText(v.number());
      case ValueType::kError: return "error " + std::string(ErrorText(v.error_code()));
    }
    return "?";
  };
  bool same = false;
  if (o.type == "text") same = v.type() == ValueType::kText && v.text() == o.value;
  else if (o.type == "number") same = v.type() == ValueType::kNumber && v.number() == ToDouble(o.value);
  else if (o.type == "bool") same = v.type() == ValueType::kBoolean && v.boolean() == (o.value == "1");
  else if (o.type == "error") same = v.type() == ValueType::kError && ErrorText(v.error_code()) == o.value;
  else if (o.type == "date")
    same = v.type() == ValueType::kDate && std::abs(v.number() - (ToDouble(o.value) + (datemode ? 1462 : 0))) < 1e-9;
  return same ? "" : "oracle " + o.type + " '" + o.value + "', read " + describe();
}

TEST(CorpusXlsx, EveryFileMatchesItsOracle) {
  std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  if (std::string why = test::Missing({"json"}); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> files, oracle_paths;
  for (const auto& e : fs::directory_iterator(corpus + "/xlsx")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) oracle_paths.push_back(corpus + "/oracle/" + f + ".json");
  std::map<std::string, Oracle> oracles = LoadOracles(oracle_paths);

  int files_matching = 0, refused_read = 0, refused_error = 0;
  size_t cells_matching = 0, cells_total = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Oracle& oracle = oracles.at(file);
    std::string bytes = test::ReadFile(corpus + "/xlsx/" + file);
    std::unique_ptr<Workbook> wb;
    std::string error;
    try {
      wb = ReadWorkbookBytes(bytes, file);
    } catch (const FileError& e) {
      error = e.what();
    } catch (const FormatError& e) {
      error = e.what();
    }
    if (!oracle.error.empty()) {
      // Refused by the oracle reader: a clear error, or a reading.
      if (wb) {
        ++refused_read;
      } else {
        ++refused_error;
        EXPECT_NE(error.find(file), std::string::npos) << error;
      }
      continue;
    }
    ASSERT_TRUE(wb) << error;
    std::vector<std::string> names;
    for (const auto& ws : wb->sheets()) names.push_back(ws->name());
    EXPECT_EQ(names, oracle.sheet_names);
    if (names != oracle.sheet_names) continue;

    size_t mismatches = 0;
    for (const auto& [key, cell] : oracle.cells) {
      auto [sheet, row, col] = key;
      ++cells_total;
      const Cell* c = wb->sheets()[sheet]->Find(row, col);
      std::string diff = Compare(c ? c->value : Value(), cell, oracle.datemode);
      if (diff.empty()) {
        ++cells_matching;
      } else if (++mismatches <= 5) {
        ADD_FAILURE() << "sheet " << sheet << " " << CellReference(row, col) << ": " << diff;
      }
    }
    // Nothing read that the oracle does not list (it leaves out empty texts).
    for (size_t s = 0; s < wb->sheets().size(); ++s)
      for (const Row& r : wb->sheets()[s]->rows())
        for (const Cell& c : r.cells) {
          bool blank = c.value.is_empty() || (c.value.type() == ValueType::kText && c.value.text().empty());
          if (!blank && !oracle.cells.count({static_cast<int>(s), r.row, c.column}) && ++mismatches <= 5)
            ADD_FAILURE() << "sheet " << s << " " << CellReference(r.row, c.column) << ": read a value the oracle lacks";
        }
    if (mismatches == 0) ++files_matching;
  }
  std::cout << "corpus xlsx: " << files_matching << " of " << files.size() - refused_read - refused_error
            << " files match their oracle, " << cells_matching << " of " << cells_total << " cells; of the files the "
            << "oracle refuses, " << refused_read << " read, " << refused_error << " refused with an error\n";
}

}  // namespace
}  // namespace wolist::xl
