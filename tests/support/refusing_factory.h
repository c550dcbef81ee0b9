// A spreadsheet server factory whose servers refuse to start from a given
// start on, as when the spreadsheet server cannot be had.
#pragma once

#include <memory>

#include "spreadsheet/application.h"
#include "spreadsheet/regional.h"

namespace wolist::test {

class RefusingFactory : public xl::ServerFactory {
 public:
  // refuse_from: the first start refused, counted from 1; those before it
  // start as usual.
  explicit RefusingFactory(int refuse_from = 1) : ServerFactory(xl::Regional{}), refuse_from_(refuse_from) {}
  std::unique_ptr<xl::Application> Start() override {
    if (++starts_ >= refuse_from_) throw xl::ServerError("the spreadsheet server cannot be started");
    return ServerFactory::Start();
  }

 private:
  int refuse_from_;
  int starts_ = 0;
};

}  // namespace wolist::test
