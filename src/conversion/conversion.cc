#include "conversion/conversion.h"

#include <stdexcept>

namespace wolist {

// Placeholder until the conversion run lands.
CommandEnd RunConversion(State&, const ConversionInput&, UserPort&) {
  throw std::runtime_error("the conversion run is not built yet");
}

}  // namespace wolist
