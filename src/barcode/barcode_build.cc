#include "barcode/barcode_build.h"

#include <stdexcept>

namespace wolist {

// Placeholder until the barcode build lands.
CommandEnd RunBarcodeBuild(State&, UserPort&) { throw std::runtime_error("the barcode build is not built yet"); }

}  // namespace wolist
