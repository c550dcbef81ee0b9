// A document opener that records the files it is asked to open instead of
// starting a program, and fails with `failure` as its cause when that is set.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "program/document_opener.h"

namespace wolist::test {

class RecordingOpener : public DocumentOpener {
 public:
  void Open(const std::string& path) override {
    opened.push_back(path);
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  std::vector<std::string> opened;
  std::string failure;
};

}  // namespace wolist::test
