// Every .xls of the shared corpus read cell by cell against its oracle (the
// reading of python3-xlrd, an independent reader; see the corpus MANIFEST.md):
// typed values, sheet names and order. Files that the oracle refuses must give
// a FileError naming the file, unless listed as readable below.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"
#include "support/support.h"

namespace wolist::xl {
namespace {

namespace fs = std::filesystem;

// The oracles flattened by Python's json module into tab-separated lines,
// texts in hex so that no character needs escaping:
//   F file | E error | D datemode | S name | C sheet row col type value
// A date's value is its raw serial (in the file's date system).
constexpr const char* kFlatten = R"(
import json, sys
def h(s): return s.encode('utf-8', 'surrogatepass').hex()
for path in sys.argv[1:]:
    o = json.load(open(path, encoding='utf-8'))
    print('F\t' + o['file'])
    if 'error' in o:
        print('E\t' + h(o['error']))
        continue
    print('D\t%d' % o.get('datemode', 0))
    for sh in o['sheets']:
        print('S\t' + h(sh['name']))
        for c in sh['cells']:
            t, x = c[2], c[3]
            if t == 'date': val = repr(float(c[4]))
            elif t == 'number': val = repr(float(x))
            elif t == 'bool': val = '1' if x else '0'
            else: val = h(x)
            print('C\t%d\t%d\t%d\t%s\t%s' % (sh['index'], c[0], c[1], t, val))
)";

// Files that xlrd refuses but that hold a readable BIFF8 workbook; what we
// read agrees with LibreOffice's reading of them (cached formula results aside).
const std::set<std::string> kReadableThoughRefused = {
    "calamine__gh548_incorrect_sst_unique_count.xls",  // wrong SST string count
    "edr__ExcelLibrary_newdoc.xls",                    // wrong mini FAT sector count in the header
    "edr__Test_git_issue624.xls",                      // stream size and sheet position slightly off
    "phpss__pr.4687.excel.badendian.xls",              // odd byte-order mark in the header
    "poi__41139.xls",                                  // formula token xlrd cannot decode
    "sheetjs__phpexcel_bad_cfb_dir.xls",               // sector shared by two directory streams
    "xlrd__invalid_formula.xls",                       // invalid formula bytes (the cached result is fine)
};

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct OracleCell {
  std::string type, value;  // text, "0"/"1", error text, or the number (a date's raw serial)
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
    if (f[0] == "F") {
      cur = &out[f[1]];
    } else if (f[0] == "E") {
      cur->error = Unhex(f[1]);
    } else if (f[0] == "D") {
      cur->datemode = std::stoi(f[1]);
    } else if (f[0] == "S") {
      cur->sheet_names.push_back(f.size() > 1 ? Unhex(f[1]) : "");
    } else if (f[0] == "C") {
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

std::string Describe(const Value& v) {
  switch (v.type()) {
    case ValueType::kEmpty: return "empty";
    case ValueType::kText: return "text '" + v.text() + "'";
    case ValueType::kNumber: return "number " + std::to_string(v.number());
    case ValueType::kBoolean: return v.boolean() ? "TRUE" : "FALSE";
    case ValueType::kDate: return "date " + std::to_string(v.number());
    case ValueType::kError: return "error " + std::string(ErrorText(v.error_code()));
  }
  return "?";
}

// "" when the value agrees with the oracle's, else a description. Dates hold
// 1900-system serials; the oracle keeps the file's.
std::string Compare(const Value& v, const OracleCell& o, int datemode) {
  bool same = false;
  if (o.type == "text") {
    same = v.type() == ValueType::kText && v.text() == o.value;
  } else if (o.type == "number") {
    same = v.type() == ValueType::kNumber && v.number() == ToDouble(o.value);
  } else if (o.type == "bool") {
    same = v.type() == ValueType::kBoolean && v.boolean() == (o.value == "1");
  } else if (o.type == "error") {
    same = v.type() == ValueType::kError &&
           (ErrorText(v.error_code()) == o.value || (o.value.starts_with("#ERR") && ErrorText(v.error_code()) == "#ERR"));
  } else if (o.type == "date") {
    same = v.type() == ValueType::kDate && v.number() == ToDouble(o.value) + (datemode ? 1462 : 0);
  }
  return same ? "" : "oracle " + o.type + " '" + o.value + "', read " + Describe(v);
}

// Differences between a workbook and its oracle, at most `limit` described.
std::vector<std::string> Differences(const Workbook& wb, const Oracle& oracle, size_t limit, size_t* count) {
  std::vector<std::string> out;
  *count = 0;
  auto note = [&](std::string what) {
    if (++*count <= limit) out.push_back(std::move(what));
  };
  std::vector<std::string> names;
  for (const auto& ws : wb.sheets()) names.push_back(ws->name());
  if (names != oracle.sheet_names) {
    note("sheet names differ (" + std::to_string(names.size()) + " sheets read, " +
         std::to_string(oracle.sheet_names.size()) + " in the oracle)");
    return out;
  }
  for (const auto& [key, cell] : oracle.cells) {
    auto [sheet, row, col] = key;
    const Cell* c = wb.sheets()[sheet]->Find(row, col);
    std::string diff = Compare(c ? c->value : Value(), cell, oracle.datemode);
    if (!diff.empty()) note("sheet " + std::to_string(sheet) + " R" + std::to_string(row) + "C" + std::to_string(col) + ": " + diff);
  }
  // Nothing read that the oracle lacks (it leaves out empty texts).
  for (size_t s = 0; s < wb.sheets().size(); ++s) {
    for (const Row& r : wb.sheets()[s]->rows()) {
      for (const Cell& c : r.cells) {
        bool blank = c.value.is_empty() || (c.value.type() == ValueType::kText && c.value.text().empty());
        if (!blank && !oracle.cells.count({static_cast<int>(s), r.row, c.column}))
          note("sheet " + std::to_string(s) + " R" + std::to_string(r.row) + "C" + std::to_string(c.column) +
               ": read " + Describe(c.value) + ", the oracle has nothing");
      }
    }
  }
  return out;
}

TEST(CorpusXls, EveryFileMatchesItsOracle) {
  std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  if (std::string why = test::Missing({"json"}); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> files, oracle_paths;
  for (const auto& e : fs::directory_iterator(corpus + "/xls")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) oracle_paths.push_back(corpus + "/oracle/" + f + ".json");
  std::map<std::string, Oracle> oracles = LoadOracles(oracle_paths);

  int matching = 0, read_by_oracle = 0, refused_read = 0, refused_error = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Oracle& oracle = oracles.at(file);
    std::string path = corpus + "/xls/" + file;
    std::unique_ptr<Workbook> wb;
    std::string error;
    try {
      wb = ReadWorkbookFile(path);
    } catch (const FileError& e) {
      error = e.what();
    }
    if (!error.empty()) {
      EXPECT_TRUE(error.starts_with("Cannot open '" + path + "': ")) << error;
    }

    if (!oracle.error.empty()) {
      if (wb) {
        ++refused_read;
        EXPECT_TRUE(kReadableThoughRefused.count(file)) << "read a file that xlrd refuses (" << oracle.error << ")";
      } else {
        ++refused_error;
        EXPECT_FALSE(kReadableThoughRefused.count(file)) << error;
      }
      continue;
    }
    ++read_by_oracle;
    if (!wb) {
      // Excel 5/95 and older files are refused with a clear message.
      EXPECT_NE(error.find("are not supported"), std::string::npos) << error;
      continue;
    }
    size_t count = 0;
    std::vector<std::string> diffs = Differences(*wb, oracle, 5, &count);
    if (count == 0) {
      ++matching;
    } else {
      std::string all;
      for (const auto& d : diffs) all += "\n  " + d;
      ADD_FAILURE() << count << " differences:" << all;
    }
  }
  std::cout << "corpus xls: " << matching << " of " << read_by_oracle
            << " files that xlrd reads match its reading cell for cell; of the " << refused_read + refused_error
            << " it refuses, " << refused_error << " give an error and " << refused_read << " are read\n";
}

}  // namespace
}  // namespace wolist::xl
